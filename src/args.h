// Argument checks shared by the entry points. Each failure is an R error whose
// message names the argument as the R caller wrote it, e.g. `orders[[2]]`.
#ifndef TAVROLIN_ARGS_H
#define TAVROLIN_ARGS_H

#include <Rinternals.h>

namespace tavrolin {

// An argument, or element `elt` (zero-based) of a list argument.
struct Arg {
  const char *name;
  int elt;  // -1 for the argument itself
};

inline Arg arg(const char *name) { return Arg{name, -1}; }
inline Arg arg_elt(const char *name, int elt) { return Arg{name, elt}; }

[[noreturn]] void arg_error(Arg a, const char *what);

// What x is, for messages: "a factor", "a double vector", "NULL", ...
const char *kind_of(SEXP x);

// The length of x, which must fit R's 32-bit integers.
int short_length(SEXP x, Arg a);

// x taken as character, as R's as.character() takes it: character vectors as
// they are, factors by their labels, other classed objects by calling
// as.character() (so their methods apply), other atomic vectors converted by
// R. The result must be protected by the caller. Anything else, or a method
// that fails or gives no character vector, is an error naming `a`.
SEXP as_names(SEXP x, Arg a);

// x must be a character vector; returns its length.
int need_strings(SEXP x, Arg a);

// The same for the names a lookup searches, whose error says why they are
// not converted.
int need_names(SEXP x, Arg a);

// x must be a list; returns its length.
int need_list(SEXP x, Arg a);

// `name_lists` must be a list of name vectors: a list, and not a date-time
// held as POSIXlt, the list of its fields; returns its length.
int need_name_lists(SEXP x);

// An order must be an integer vector at least as long as its names; `hint`,
// when given, says what may have made an integer vector too short.
void need_order(SEXP order, int n, Arg a, Arg names, const char *hint = nullptr);

// Two elements of an order, at zero-based positions pos and pos + 1, that no
// sort order of the names can hold in that sequence. `hint` says what to pass
// instead.
[[noreturn]] void not_sort_order(Arg a, Arg names, int pos, const int *ord,
                                 const char *hint);

// A value read from an order, checked before it is used as an index.
[[noreturn]] void bad_order_value(Arg a, int pos, int value, int n);
inline int order_at(const int *ord, int pos, int n, Arg a) {
  int v = ord[pos];
  if ((unsigned)v >= (unsigned)n) bad_order_value(a, pos, v, n);
  return v;
}

}  // namespace tavrolin

#endif
