// The stand-in libmex's own function: the call wrapper that the host side
// makes every call into the module through. mexErrMsgTxt is declared with the
// rest of the host interface (host/host_arrays.h).
#ifndef QUARVELMONDE_STANDIN_LIBMEX_LIBMEX_H
#define QUARVELMONDE_STANDIN_LIBMEX_LIBMEX_H

#include <cstddef>

#include "host/mex_entry.h"
#include "standin/standin_export.h"

extern "C" {

// Calls `function` inside a call context of its own (standin/libmx/
// call_context.h). Returns 1 when the module raised an error through
// mexErrMsgTxt, with its text copied into `message` (cut to fit, always
// terminated), else 0. A direct call's result slots pass to the caller when
// it finishes; an abandoned call hands nothing over and its slots are nulled.
STANDIN_MEX_API int standinCallMexFunction(MexFunctionPointer function, int numLeftArgs, mxArray* leftArgs[],
                                           int numRightArgs, const mxArray* rightArgs[], char* message,
                                           size_t messageSize);

}  // extern "C"

#endif
