// The module's one exported function, as every MEX host calls it.
#ifndef QUARVELMONDE_HOST_MEX_ENTRY_H
#define QUARVELMONDE_HOST_MEX_ENTRY_H

#include "host/host_arrays.h"

// The calling convention is the C one on every target; on 32-bit Windows it is
// spelled out so that the export is undecorated ("mexFunction").
#if defined(_WIN32)
#define MEX_CALL __cdecl
#define MEX_EXPORT __declspec(dllexport)
#else
#define MEX_CALL
#define MEX_EXPORT __attribute__((visibility("default")))
#endif

// numLeftArgs >= 0: a direct call (the command-line sizes query).
// numLeftArgs < 0: a host method call; leftArgs[1] carries the block record's
// address and rightArgs[3] the method flag. The host owns every array.
typedef void(MEX_CALL* MexFunctionPointer)(int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                                            const mxArray* rightArgs[]);

extern "C" MEX_EXPORT void MEX_CALL mexFunction(int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                                                 const mxArray* rightArgs[]);

#endif
