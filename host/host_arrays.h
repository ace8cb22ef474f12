// The host's array, memory and error functions that the module calls.
//
// These follow the host's MEX calling form, so the same module object links
// against any host that provides them: the stand-in host in standin/, or a real
// MEX host at load time. The array type is opaque; only the host knows its
// layout.
#ifndef QUARVELMONDE_HOST_HOST_ARRAYS_H
#define QUARVELMONDE_HOST_HOST_ARRAYS_H

#include <cstddef>

extern "C" {

typedef struct mxArray_tag mxArray;

// Complexity argument of mxCreateDoubleMatrix.
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// First element of the real double data; null for an empty array. Only
// meaningful when mxIsDouble is true.
double* mxGetPr(const mxArray* array);
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);

bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsNumeric(const mxArray* array);
bool mxIsEmpty(const mxArray* array);
bool mxIsInf(double value);
bool mxIsNaN(double value);

// Zero-filled memory owned by the host; released by the host when the current
// call into the module returns, so the module never frees it.
void* mxCalloc(size_t count, size_t size);

// A new real (or complex), zero-filled array owned by the host once it is
// stored in a result slot.
mxArray* mxCreateDoubleMatrix(size_t rows, size_t cols, mxComplexity complexity);

// Shows the text and does not return: the host abandons the current call.
[[noreturn]] void mexErrMsgTxt(const char* text);

}  // extern "C"

#endif
