// Reading a GMT file (gmt.cpp).
#ifndef TAVROLIN_GMT_H
#define TAVROLIN_GMT_H

#include <Rinternals.h>

namespace tavrolin {

// The sets of a GMT file whose bytes R read, a list of raw vectors in the
// order read: a named list of character vectors in file order, with the
// attribute "descriptions".
SEXP read_gmt_chunks(SEXP chunks);

}  // namespace tavrolin

#endif
