// The context of one call into the module, shared by the stand-in libmx and
// libmex: one object per call owns what the call allocated and its error mark.
//
// Memory: mxCalloc hands out blocks owned by the innermost context of this
// thread, and arrays made by mxCreateDoubleMatrix join it too; when the
// context is left, every block is freed, error or not, and every array except
// those the caller keeps as the call's results.
//
// Errors: mexErrMsgTxt (libmex) must not return. The call wrapper marks its
// own frame with setjmp and stores the mark in its context; mexErrMsgTxt copies
// the text into the nearest context that has a mark and longjmps to it. The
// jump crosses only the module's frames, which are plain C-style functions that
// own nothing needing cleanup, and it stays within one thread's stack, so it
// works the same when the module is a separate shared library or DLL.
//
// Contexts nest (a call made during a call) and each thread has its own
// chain, so calls on different threads share nothing here.
#ifndef QUARVELMONDE_STANDIN_LIBMX_CALL_CONTEXT_H
#define QUARVELMONDE_STANDIN_LIBMX_CALL_CONTEXT_H

#include <csetjmp>
#include <cstddef>

#include "host/host_arrays.h"
#include "standin/standin_export.h"

extern "C" {

enum { STANDIN_MESSAGE_SIZE = 1024 };

// Plain C layout: the two libraries share it. Only libmx touches the lists.
typedef struct StandinCallContext {
    struct StandinCallContext* outer;
    void** blocks;  // from mxCalloc
    size_t numBlocks;
    size_t blockCapacity;
    mxArray** arrays;  // from mxCreateDoubleMatrix
    size_t numArrays;
    size_t arrayCapacity;
    std::jmp_buf* errorMark;             // null: mexErrMsgTxt looks further out
    char message[STANDIN_MESSAGE_SIZE];  // the text mexErrMsgTxt was given
    int allocatedByLibmx;                // entered by standinBeginAllocationScope
} StandinCallContext;

// Makes `context` (owned by the caller, typically on its stack) the innermost
// one of this thread. It MUST be left, on this thread, before it goes away.
STANDIN_MX_API void standinEnterCall(StandinCallContext* context);
// Leaves `context` and every context entered after it: frees their blocks and
// arrays, except the arrays among results[0 .. numResults-1].
STANDIN_MX_API void standinLeaveCall(StandinCallContext* context, mxArray* const* results, int numResults);
// The innermost context of this thread, or null outside every call.
STANDIN_MX_API StandinCallContext* standinCurrentCall(void);

// The same, with a context that libmx allocates itself: End leaves the one
// the matching Begin entered.
STANDIN_MX_API void standinBeginAllocationScope(void);
STANDIN_MX_API void standinEndAllocationScope(mxArray* const* results, int numResults);
// Number of blocks and arrays still held by the innermost context (for tests).
STANDIN_MX_API size_t standinLiveAllocations(void);

}  // extern "C"

#endif
