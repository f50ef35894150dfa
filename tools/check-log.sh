#!/usr/bin/env bash
# Fails on any ERROR or WARNING in an R CMD check log, and on any NOTE other
# than the ones accepted here:
# - routine registration: the module registers no routines, so R finds its
#   entry points by name;
# - Suggests used only by the benchmarks (bench, data.table) not installed
#   (the tests and the vignette need the others);
# - CRAN incoming feasibility when it says no more than who the maintainer is,
#   as it does offline (it has nothing else to say without the network).
# Prints every NOTE section, whole: the accepted ones, and then the ones it
# does not accept.
set -euo pipefail
log=${1:?usage: check-log.sh path/to/00check.log}
awk '
  function judge() {
    if (status == "") return
    ok = 0
    if (status == "NOTE") {
      # The registration NOTE, and nothing else in the same section: a
      # call to a non-API or unsafe entry point is noted there too.
      others = text
      gsub(/Found no calls to: [^\n]*R_registerRoutines[^\n]*/, "", others)
      registration = head ~ /checking compiled code/ && text ~ /R_registerRoutines/ &&
        others !~ /Found|non-API|should not call|entry point/
      bench_only = head ~ /checking package dependencies/ &&
        text ~ /suggested but not available/ && text !~ /testthat|bit64|knitr|markdown/
      rest = text
      gsub(/(^|\n)Maintainer: [^\n]*/, "", rest)
      gsub(/[ \n]/, "", rest)
      incoming = head ~ /CRAN incoming feasibility/ && rest == ""
      ok = registration || bench_only || incoming
    }
    if (!ok) bad = bad "\n" head "\n" text
    else accepted = accepted "\n" head "\n" text
    status = ""
  }
  /^\* / {
    judge()
    head = $0; text = ""
    if (match($0, /\.\.\. (NOTE|WARNING|ERROR)$/)) status = substr($0, RSTART + 4)
    else if ($0 ~ /(NOTE|WARNING|ERROR)$/ && $0 ~ / \.\.\. /) status = $NF
    next
  }
  status != "" { text = text $0 "\n" }
  END {
    judge()
    if (accepted != "") print "accepted:" accepted
    if (bad != "") { print "R CMD check found problems:" bad; exit 1 }
    print "R CMD check: no ERROR or WARNING, and no NOTE but the accepted ones"
  }' "$log"
