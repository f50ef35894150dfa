#!/usr/bin/env bash
# Fails on any ERROR or WARNING in an R CMD check log, and on any NOTE other
# than the one about routine registration (the module registers no routines,
# so R finds its entry points by name) and the one saying that Suggests used
# only by the benchmarks (bench, data.table) are not installed.
set -euo pipefail
log=${1:?usage: check-log.sh path/to/00check.log}
awk '
  /^\* / { section = $0 }
  /\.\.\. (ERROR|WARNING)$/ || /^\* .*\.\.\. (ERROR|WARNING)/ { bad = bad "\n" $0 }
  /\.\.\. NOTE$/ { note = $0; notes++ ; in_note = 1; next }
  in_note && /^\* / { in_note = 0 }
  in_note { text[notes] = text[notes] $0 "\n"; head[notes] = note }
  END {
    for (i = 1; i <= notes; i++) {
      registration = head[i] ~ /checking compiled code/ && text[i] ~ /R_registerRoutines/
      bench_only = head[i] ~ /checking package dependencies/ &&
        text[i] ~ /suggested but not available/ && text[i] !~ /testthat/
      if (!registration && !bench_only) bad = bad "\n" head[i] "\n" text[i]
    }
    if (bad != "") { print "R CMD check found problems:" bad; exit 1 }
    print "R CMD check: no ERROR or WARNING, and no NOTE but the accepted ones"
  }' "$log"
