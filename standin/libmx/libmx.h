// The stand-in libmx's own functions: the arrays the host makes and hands to
// the module, beyond the array interface of host/host_arrays.h.
//
// Arrays have a storage class, rows and columns, and may be complex or sparse,
// so every predicate of the array interface can answer both ways. Data is
// column-major. mxGetPr gives the data of any storage class, as a MEX host
// does: a caller that reads int32 or text storage as doubles reads past it.
#ifndef QUARVELMONDE_STANDIN_LIBMX_LIBMX_H
#define QUARVELMONDE_STANDIN_LIBMX_LIBMX_H

#include <cstddef>
#include <cstdint>

#include "host/host_arrays.h"
#include "standin/standin_export.h"

extern "C" {

typedef enum {
    STANDIN_CLASS_DOUBLE = 0,
    STANDIN_CLASS_INT32 = 1,
    STANDIN_CLASS_CHAR = 2,  // text, 16-bit characters
} StandinClass;

// A zero-filled array owned by the caller, who destroys it. Empty when rows or
// cols is 0: it then has no data (mxGetPr gives null).
STANDIN_MX_API mxArray* standinCreateArray(StandinClass storage, size_t rows, size_t cols, bool complex, bool sparse);
STANDIN_MX_API void standinDestroyArray(mxArray* array);
// The array's storage; its imaginary double data (null unless complex).
STANDIN_MX_API StandinClass standinClassOf(const mxArray* array);
STANDIN_MX_API double* standinImagData(const mxArray* array);
STANDIN_MX_API void* standinData(const mxArray* array);

}  // extern "C"

#endif
