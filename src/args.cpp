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

}  // namespace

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

namespace {

// as.character() as R code would call it: looked up from base, with the
// object bound to a variable rather than placed in the call, so that an
// object that is itself a call is not evaluated. Methods are found as for a
// call from the global environment, and registered ones through the registry.
struct Dispatch {
  SEXP call, env;
  bool failed;
  char msg[400];  // the condition's message, when it failed
};

SEXP eval_as_character(void *data) {
  Dispatch *d = (Dispatch *)data;
  return Rf_eval(d->call, d->env);
}

// The error is raised only once R's tryCatch() has returned, so that R
// reports it as an error of the caller's call, not of the handler.
SEXP as_character_failed(SEXP cond, void *data) {
  Dispatch *d = (Dispatch *)data;
  const char *msg = "";
  if (TYPEOF(cond) == VECSXP && XLENGTH(cond) > 0 && TYPEOF(VECTOR_ELT(cond, 0)) == STRSXP &&
      XLENGTH(VECTOR_ELT(cond, 0)) > 0)
    msg = CHAR(STRING_ELT(VECTOR_ELT(cond, 0), 0));
  d->failed = true;
  snprintf(d->msg, sizeof d->msg, "%s", msg);
  return R_NilValue;
}

SEXP dispatch_as_character(SEXP x, Arg a) {
  SEXP env = PROTECT(R_NewEnv(R_BaseNamespace, FALSE, 0));
  SEXP sym = Rf_install("x");
  Rf_defineVar(sym, x, env);
  SEXP call = PROTECT(Rf_lang2(Rf_install("as.character"), sym));
  Dispatch d{call, env, false, ""};
  SEXP res = R_tryCatchError(eval_as_character, &d, as_character_failed, &d);
  UNPROTECT(2);
  char what[512];
  if (d.failed) {
    snprintf(what, sizeof what, "could not be taken as character: as.character() failed: %s",
             d.msg);
    arg_error(a, what);
  }
  if (TYPEOF(res) != STRSXP) {
    snprintf(what, sizeof what,
             "could not be taken as character: as.character() gave %s, not a character vector",
             kind_of(res));
    arg_error(a, what);
  }
  return res;
}

// Whether one of the classes of x has an as.character() method, found as a
// call from the global environment would find it. A failed lookup counts as
// none.
SEXP find_method(void *data) {
  SEXP call = (SEXP)data;
  return Rf_eval(call, R_GlobalEnv);
}

SEXP no_method(SEXP, void *) { return R_NilValue; }

bool has_as_character_method(SEXP x) {
  SEXP cls = PROTECT(Rf_getAttrib(x, R_ClassSymbol));
  SEXP get = PROTECT(Rf_lang3(Rf_install("::"), Rf_install("utils"), Rf_install("getS3method")));
  SEXP generic = PROTECT(Rf_mkString("as.character"));
  SEXP optional = PROTECT(Rf_ScalarLogical(TRUE));
  bool found = false;
  for (R_xlen_t i = 0; TYPEOF(cls) == STRSXP && i < XLENGTH(cls) && !found; ++i) {
    SEXP name = PROTECT(Rf_ScalarString(STRING_ELT(cls, i)));
    SEXP call = PROTECT(Rf_lang5(get, generic, name, optional, R_GlobalEnv));
    found = R_tryCatchError(find_method, call, no_method, nullptr) != R_NilValue;
    UNPROTECT(2);
  }
  UNPROTECT(4);
  return found;
}

// A list is not a vector of names: as.character() would deparse each
// element, which no caller wants. Classed lists whose class says how they
// are taken as character (date-times held as POSIXlt, record-style vectors)
// are vectors in all but their storage, and are let through.
void refuse_list(SEXP x, Arg a) {
  if (Rf_inherits(x, "data.frame"))
    arg_error(a, "must be an atomic vector (taken as character), not a data frame: pass one "
                 "of its columns, such as `df$name` or `df[[1]]`");
  if (Rf_isObject(x)) {
    if (has_as_character_method(x)) return;
    char what[200];
    snprintf(what, sizeof what,
             "must be an atomic vector (taken as character), not a list of class \"%s\" with "
             "no as.character() method",
             CHAR(STRING_ELT(Rf_getAttrib(x, R_ClassSymbol), 0)));
    arg_error(a, what);
  }
  arg_error(a, "must be an atomic vector (taken as character), not a list: pass one of its "
               "elements, such as `x[[1]]`, or all of them as one vector with unlist()");
}

}  // namespace

SEXP as_names(SEXP x, Arg a) {
  if (TYPEOF(x) == VECSXP) refuse_list(x, a);
  // Every classed object converts as its class says (dates as dates, 64-bit
  // integers as their digits, factors by their labels or by a method of a
  // subclass), by calling as.character() with method dispatch.
  if (Rf_isObject(x)) {
    SEXP res = dispatch_as_character(x, a);
    PROTECT(res);
    short_length(res, a);
    UNPROTECT(1);
    return res;
  }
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

int need_name_lists(SEXP x) {
  const Arg a = arg("name_lists");
  if (TYPEOF(x) == VECSXP && Rf_inherits(x, "POSIXlt"))
    arg_error(a, "must be a list of name vectors, not a POSIXlt date-time, which is a list of "
                 "its fields: pass the times as names, with as.character(), inside a list");
  return need_list(x, a);
}

int need_names(SEXP x, Arg a) {
  if (TYPEOF(x) != STRSXP) {
    char what[400];
    snprintf(what, sizeof what,
             "must be a character vector, not %s: lookups read names as they are, since "
             "converting them would cost a pass over every name at each call; convert %s",
             kind_of(x),
             a.elt < 0 ? "them once with as.character()"
                       : "the list once, with `lapply(name_lists, as.character)`, and sort that");
    arg_error(a, what);
  }
  return short_length(x, a);
}

void need_order(SEXP order, int n, Arg a, Arg names, const char *hint) {
  bool integer = TYPEOF(order) == INTSXP && !Rf_isFactor(order);
  if (integer && Rf_xlength(order) >= n) return;
  char who[96], got[96], what[640];
  describe(who, sizeof who, names);
  if (integer)
    snprintf(got, sizeof got, "one of length %lld", (long long)Rf_xlength(order));
  else
    snprintf(got, sizeof got, "%s", kind_of(order));
  snprintf(what, sizeof what, "must be an integer vector at least as long as %s (%d), not %s%s%s",
           who, n, got, integer && hint ? "; " : "", integer && hint ? hint : "");
  arg_error(a, what);
}

void not_sort_order(Arg a, Arg names, int pos, const int *ord, const char *hint) {
  char who[96], what[400];
  describe(who, sizeof who, names);
  snprintf(what, sizeof what,
           "is not the sort order of %s: its elements %d and %d (values %d and %d) are not in "
           "sorted order; %s",
           who, pos + 1, pos + 2, ord[pos], ord[pos + 1], hint);
  arg_error(a, what);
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
