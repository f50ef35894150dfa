#include "args.h"

#include <limits.h>
#include <stdio.h>

namespace tavrolin {

namespace {

void describe(char *buf, size_t size, Arg a) {
  if (a.elt < 0)
    snprintf(buf, size, "`%s`", a.name);
  else
    snprintf(buf, size, "`%s[[%d]]`", a.name, a.elt + 1);
}

// "a factor", "a double vector", "a function", ... for messages.
const char *kind_of(SEXP x) {
  if (Rf_isFactor(x)) return "a factor";
  switch (TYPEOF(x)) {
    case NILSXP: return "NULL";
    case LGLSXP: return "a logical vector";
    case INTSXP: return "an integer vector";
    case REALSXP: return "a double vector";
    case CPLXSXP: return "a complex vector";
    case STRSXP: return "a character vector";
    case RAWSXP: return "a raw vector";
    case VECSXP: return "a list";
    case EXPRSXP: return "an expression vector";
    case CLOSXP:
    case BUILTINSXP:
    case SPECIALSXP: return "a function";
    case ENVSXP: return "an environment";
    case SYMSXP: return "a symbol";
    case LANGSXP: return "a call";
    case EXTPTRSXP: return "an external pointer";
    case S4SXP: return "an S4 object";
    default: return Rf_type2char(TYPEOF(x));
  }
}

}  // namespace

void arg_error(Arg a, const char *what) {
  char who[96];
  describe(who, sizeof who, a);
  Rf_error("%s %s", who, what);
}

[[noreturn]] static void type_error(Arg a, const char *want, SEXP x) {
  char what[160];
  snprintf(what, sizeof what, "must be %s, not %s", want, kind_of(x));
  arg_error(a, what);
}

int short_length(SEXP x, Arg a) {
  R_xlen_t n = Rf_xlength(x);
  if (n > INT_MAX) arg_error(a, "is too long: at most 2147483647 elements are supported");
  return (int)n;
}

SEXP as_names(SEXP x, Arg a) {
  switch (TYPEOF(x)) {
    case STRSXP:
      short_length(x, a);
      return x;
    case NILSXP:
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
      short_length(x, a);
      // as.character() of a factor is its labels, not its codes.
      if (Rf_isFactor(x)) return Rf_asCharacterFactor(x);
      return Rf_coerceVector(x, STRSXP);
    default:
      type_error(a, "an atomic vector (taken as character)", x);
  }
}

int need_strings(SEXP x, Arg a) {
  if (TYPEOF(x) != STRSXP) type_error(a, "a character vector", x);
  return short_length(x, a);
}

int need_list(SEXP x, Arg a) {
  if (TYPEOF(x) != VECSXP) type_error(a, "a list", x);
  return short_length(x, a);
}

void need_order(SEXP order, int n, Arg a, Arg names) {
  if (TYPEOF(order) != INTSXP || Rf_isFactor(order) || Rf_xlength(order) < n) {
    char who[96], what[192];
    describe(who, sizeof who, names);
    snprintf(what, sizeof what, "must be an integer vector at least as long as %s", who);
    arg_error(a, what);
  }
}

void bad_order_value(Arg a, int pos, int value, int n) {
  char what[160];
  if (value == NA_INTEGER)
    snprintf(what, sizeof what, "holds NA in element %d; its values must lie in 0 .. %d",
             pos + 1, n - 1);
  else
    snprintf(what, sizeof what, "holds %d in element %d, outside 0 .. %d", value, pos + 1,
             n - 1);
  arg_error(a, what);
}

}  // namespace tavrolin
