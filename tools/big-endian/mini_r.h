// The test driver's side of mini_r.cpp.
#ifndef MINI_R_H
#define MINI_R_H

#include <setjmp.h>

#include <Rinternals.h>

extern jmp_buf *mini_r_on_error;  // where Rf_error jumps
const char *mini_r_error();       // the text of the last error
int mini_r_protected();           // protections held now

SEXP mini_r_string(const char *s);
SEXP mini_r_strings(const char *const *s, int n);
SEXP mini_r_ints(const int *x, int n);
SEXP mini_r_list(const SEXP *x, int n);
// From now on, new strings lie in two regions of memory 64 GiB apart; 0 when
// they cannot be had.
int mini_r_far_apart();
// The value of the option tavrolin.ways from now on: a way that the matching
// must take where it can, or null for none.
void mini_r_set_way(const char *way);

#endif
