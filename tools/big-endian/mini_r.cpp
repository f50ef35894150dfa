// Just enough of R's C interface for the module's sorts and searches to run
// outside R: character vectors of interned strings (equal text, one CHARSXP,
// as in R's string cache), integer vectors and lists. Errors jump back to the
// test driver. Memory is never given back; a run is short.
#include <setjmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <Rinternals.h>
#include <Rversion.h>

#include "mini_r.h"

struct SEXPREC {
  int type;
  R_xlen_t len;
  void *data;
};

namespace {

SEXPREC nil{NILSXP, 0, nullptr};
char blank_text[1] = "";
SEXPREC blank{CHARSXP, 0, blank_text};

SEXP make(int type, R_xlen_t len, size_t elt) {
  SEXP s = (SEXP)calloc(1, sizeof(SEXPREC));
  s->type = type;
  s->len = len;
  s->data = calloc((size_t)(len > 0 ? len : 1), elt);
  return s;
}

// The string cache: an open-addressing table of CHARSXPs by text.
SEXP *cache;
size_t cache_size, cache_used;

size_t text_hash(const char *s, size_t n) {
  size_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)s[i]) * 1099511628211ull;
  return h;
}

// Two regions 64 GiB apart, for CHARSXPs whose addresses differ by more
// than a 32-bit key of 8-byte steps can hold; new CHARSXPs alternate
// between them once mini_r_far_apart() has made them.
const size_t kFarRegion = (size_t)256 << 20;
char *far_region[2];
size_t far_used[2];
int far_next = -1;

SEXP make_charsxp() {
  if (far_next < 0) return make(CHARSXP, 0, 1);
  far_next ^= 1;
  if (far_used[far_next] + sizeof(SEXPREC) > kFarRegion) abort();
  SEXP s = (SEXP)(far_region[far_next] + far_used[far_next]);
  far_used[far_next] += sizeof(SEXPREC);
  s->type = CHARSXP;
  return s;
}

struct Attribute {
  SEXP object, symbol, value;
  Attribute *next;
};
Attribute *attributes;

int protect_depth;
char error_text[512];
SEXP way_option = &nil;

}  // namespace

void mini_r_set_way(const char *way) {
  way_option = way ? mini_r_strings(&way, 1) : &nil;
}

jmp_buf *mini_r_on_error;
const char *mini_r_error() { return error_text; }
int mini_r_protected() { return protect_depth; }

SEXP mini_r_string(const char *s) {
  size_t n = strlen(s);
  if (2 * (cache_used + 1) > cache_size) {
    size_t old = cache_size;
    SEXP *was = cache;
    cache_size = old ? 2 * old : 1024;
    cache = (SEXP *)calloc(cache_size, sizeof(SEXP));
    cache_used = 0;
    for (size_t i = 0; i < old; ++i)
      if (was[i]) {
        size_t h = text_hash((const char *)was[i]->data, (size_t)was[i]->len) & (cache_size - 1);
        while (cache[h]) h = (h + 1) & (cache_size - 1);
        cache[h] = was[i];
        ++cache_used;
      }
  }
  size_t h = text_hash(s, n) & (cache_size - 1);
  for (; cache[h]; h = (h + 1) & (cache_size - 1))
    if ((size_t)cache[h]->len == n && memcmp(cache[h]->data, s, n) == 0) return cache[h];
  SEXP c = make_charsxp();
  c->len = (R_xlen_t)n;
  c->data = calloc(n + 1, 1);
  memcpy(c->data, s, n);
  cache[h] = c;
  ++cache_used;
  return c;
}

int mini_r_far_apart() {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  void *a = mmap(nullptr, kFarRegion, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (a == MAP_FAILED) return 0;
  char *want = (char *)a + ((uint64_t)64 << 30);
  void *b = mmap(want, kFarRegion, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (b == MAP_FAILED) return 0;
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  if ((x > y ? x - y : y - x) < ((uint64_t)40 << 30)) return 0;
  far_region[0] = (char *)a;
  far_region[1] = (char *)b;
  far_next = 0;
  return 1;
}

SEXP mini_r_strings(const char *const *s, int n) {
  SEXP v = make(STRSXP, n, sizeof(SEXP));
  for (int i = 0; i < n; ++i) ((SEXP *)v->data)[i] = mini_r_string(s[i]);
  return v;
}

SEXP mini_r_ints(const int *x, int n) {
  SEXP v = make(INTSXP, n, sizeof(int));
  if (n) memcpy(v->data, x, sizeof(int) * (size_t)n);
  return v;
}

SEXP mini_r_list(const SEXP *x, int n) {
  SEXP v = make(VECSXP, n, sizeof(SEXP));
  for (int i = 0; i < n; ++i) ((SEXP *)v->data)[i] = x[i];
  return v;
}

extern "C" {

SEXP R_NilValue = &nil;
SEXP R_BaseNamespace = &nil;
int R_NaInt = INT_MIN;

int (TYPEOF)(SEXP x) { return x->type; }
Rboolean (Rf_isObject)(SEXP) { return FALSE; }
int (ALTREP)(SEXP) { return 0; }
int (LENGTH)(SEXP x) { return (int)x->len; }
R_xlen_t (XLENGTH)(SEXP x) { return x->len; }
R_xlen_t Rf_xlength(SEXP x) { return x->len; }
int Rf_length(SEXP x) { return (int)x->len; }
int *(INTEGER)(SEXP x) { return (int *)x->data; }
const char *(R_CHAR)(SEXP x) { return (const char *)x->data; }
SEXP (STRING_ELT)(SEXP x, R_xlen_t i) { return ((SEXP *)x->data)[i]; }
const SEXP *(STRING_PTR_RO)(SEXP x) { return (const SEXP *)x->data; }
SEXP (VECTOR_ELT)(SEXP x, R_xlen_t i) { return ((SEXP *)x->data)[i]; }
SEXP SET_VECTOR_ELT(SEXP x, R_xlen_t i, SEXP v) { return ((SEXP *)x->data)[i] = v; }
Rboolean Rf_isFactor(SEXP) { return FALSE; }

SEXP Rf_allocVector(SEXPTYPE type, R_xlen_t n) {
  size_t elt = type == INTSXP || type == LGLSXP ? sizeof(int) : type == RAWSXP ? 1 : sizeof(SEXP);
  return make(type, n, elt);
}
SEXP Rf_allocMatrix(SEXPTYPE type, int nrow, int ncol) {
  return Rf_allocVector(type, (R_xlen_t)nrow * ncol);
}
SEXP Rf_ScalarInteger(int v) { return mini_r_ints(&v, 1); }
SEXP Rf_ScalarReal(double v) {
  SEXP x = Rf_allocVector(REALSXP, 1);
  REAL(x)[0] = v;
  return x;
}
char *R_alloc(size_t n, int size) { return (char *)calloc(n ? n : 1, (size_t)size); }
void *vmaxget(void) { return nullptr; }
void vmaxset(const void *) {}
void R_CheckUserInterrupt(void) {}
SEXP Rf_protect(SEXP x) {
  ++protect_depth;
  return x;
}
void Rf_unprotect(int n) { protect_depth -= n; }

void Rf_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(error_text, sizeof error_text, fmt, ap);
  va_end(ap);
  protect_depth = 0;  // as R resets the protection stack when it jumps
  longjmp(*mini_r_on_error, 1);
}

const char *Rf_type2char(SEXPTYPE) { return "?"; }

// Nothing here has a class; attributes are kept in a list of (object,
// symbol, value), for the kept index's. A symbol is the interned string of
// its name.
SEXP R_GlobalEnv = &nil;
SEXP R_ClassSymbol = &nil;
SEXP R_NamesSymbol = &nil;
SEXP R_RowNamesSymbol = &nil;
Rboolean Rf_inherits(SEXP, const char *) { return FALSE; }
SEXP Rf_install(const char *name) { return mini_r_string(name); }

void Rf_warning(const char *, ...) {}

// Nothing here jumps out of the work but Rf_error, which the driver catches.
SEXP R_MakeUnwindCont(void) { return R_NilValue; }
SEXP R_UnwindProtect(SEXP (*fun)(void *), void *data, void (*cleanfun)(void *, Rboolean),
                     void *cleandata, SEXP) {
  SEXP res = fun(data);
  cleanfun(cleandata, FALSE);
  return res;
}

// Conversions and calls into R are not part of what this runs.
[[noreturn]] static void unsupported(const char *what) {
  fprintf(stderr, "mini R: %s is not supported here\n", what);
  abort();
}
SEXP Rf_coerceVector(SEXP, SEXPTYPE) { unsupported("Rf_coerceVector"); }
SEXP Rf_asCharacterFactor(SEXP) { unsupported("Rf_asCharacterFactor"); }
// An environment holds one binding, all that the kept index keeps in one.
SEXP R_EmptyEnv = &nil;
SEXP R_UnboundValue = &nil;
SEXP R_NewEnv(SEXP, int, int) { return make(ENVSXP, 2, sizeof(SEXP)); }
void Rf_defineVar(SEXP sym, SEXP v, SEXP env) {
  if (env->type != ENVSXP) unsupported("Rf_defineVar outside an environment of R_NewEnv");
  ((SEXP *)env->data)[0] = sym;
  ((SEXP *)env->data)[1] = v;
}
SEXP Rf_findVarInFrame(SEXP env, SEXP sym) {
  if (env->type != ENVSXP || ((SEXP *)env->data)[0] != sym) return R_UnboundValue;
  return ((SEXP *)env->data)[1];
}
#if R_VERSION >= R_Version(4, 5, 0)
SEXP R_getVarEx(SEXP sym, SEXP env, Rboolean, SEXP ifnotfound) {
  SEXP v = Rf_findVarInFrame(env, sym);
  return v == R_UnboundValue ? ifnotfound : v;
}
#endif
void Rf_warningcall(SEXP, const char *, ...) {}
// The one option read here is the matching's way, which the driver sets
// with mini_r_set_way().
SEXP Rf_GetOption1(SEXP) { return way_option; }
SEXP R_NaString = &nil;
SEXP R_BlankString = &blank;
int *(LOGICAL)(SEXP x) { return (int *)x->data; }
double *(REAL)(SEXP x) { return (double *)x->data; }
Rbyte *(RAW)(SEXP x) { return (Rbyte *)x->data; }
void (SET_STRING_ELT)(SEXP x, R_xlen_t i, SEXP v) { ((SEXP *)x->data)[i] = v; }
SEXP Rf_mkChar(const char *s) { return mini_r_string(s); }
SEXP Rf_mkCharLenCE(const char *, int, cetype_t) { unsupported("Rf_mkCharLenCE"); }
SEXP Rf_lang2(SEXP, SEXP) { unsupported("Rf_lang2"); }
SEXP Rf_eval(SEXP, SEXP) { unsupported("Rf_eval"); }
SEXP R_tryCatchError(SEXP (*)(void *), void *, SEXP (*)(SEXP, void *), void *) {
  unsupported("R_tryCatchError");
}
SEXP Rf_lang3(SEXP, SEXP, SEXP) { unsupported("Rf_lang3"); }
SEXP Rf_lang5(SEXP, SEXP, SEXP, SEXP, SEXP) { unsupported("Rf_lang5"); }
SEXP Rf_mkString(const char *s) { return mini_r_strings(&s, 1); }
SEXP Rf_ScalarLogical(int v) {
  SEXP x = Rf_allocVector(LGLSXP, 1);
  LOGICAL(x)[0] = v;
  return x;
}
SEXP Rf_ScalarString(SEXP) { unsupported("Rf_ScalarString"); }

SEXP Rf_getAttrib(SEXP x, SEXP sym) {
  for (Attribute *a = attributes; a; a = a->next)
    if (a->object == x && a->symbol == sym) return a->value;
  return R_NilValue;
}
SEXP Rf_setAttrib(SEXP x, SEXP sym, SEXP v) {
  Attribute *a = (Attribute *)calloc(1, sizeof(Attribute));
  *a = Attribute{x, sym, v, attributes};
  attributes = a;
  return v;
}

// An external pointer holds its address, tag and protected value; a weak
// reference its key and value, which nothing here collects.
SEXP R_MakeExternalPtr(void *p, SEXP tag, SEXP prot) {
  SEXP x = make(EXTPTRSXP, 3, sizeof(void *));
  ((void **)x->data)[0] = p;
  ((SEXP *)x->data)[1] = tag;
  ((SEXP *)x->data)[2] = prot;
  return x;
}
void *R_ExternalPtrAddr(SEXP x) { return ((void **)x->data)[0]; }
SEXP R_ExternalPtrTag(SEXP x) { return ((SEXP *)x->data)[1]; }
void R_SetExternalPtrAddr(SEXP x, void *p) { ((void **)x->data)[0] = p; }
SEXP R_ExternalPtrProtected(SEXP x) { return ((SEXP *)x->data)[2]; }
void R_RegisterCFinalizerEx(SEXP, R_CFinalizer_t, Rboolean) {}
void R_SetExternalPtrProtected(SEXP x, SEXP p) { ((SEXP *)x->data)[2] = p; }
SEXP R_MakeWeakRef(SEXP key, SEXP val, SEXP, Rboolean) {
  SEXP w = make(WEAKREFSXP, 2, sizeof(SEXP));
  ((SEXP *)w->data)[0] = val;
  ((SEXP *)w->data)[1] = key;
  return w;
}
SEXP R_WeakRefValue(SEXP w) { return ((SEXP *)w->data)[0]; }
SEXP R_WeakRefKey(SEXP w) { return ((SEXP *)w->data)[1]; }

}  // extern "C"
