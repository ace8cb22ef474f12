// One call into the module, as the stand-in host makes it.
//
// Memory: mxCalloc hands out blocks registered with the innermost active call
// on this thread; when that call ends, every block is freed, error or not.
// Arrays made by mxCreateDoubleMatrix during the call are freed too, except
// those left in the call's result slots, which pass to the caller.
//
// Errors: mexErrMsgTxt must not return. Before calling the module, the
// caller's frame is marked with setjmp (in libmex); mexErrMsgTxt copies the
// text and longjmps back to that mark. The jump crosses only the module's
// frames, which are plain C-style functions that own nothing needing cleanup,
// and it stays within one thread's stack, so it works the same when the
// module is a separate shared library or DLL. Calls nest.
#ifndef QUARVELMONDE_STANDIN_CALL_CONTEXT_H
#define QUARVELMONDE_STANDIN_CALL_CONTEXT_H

#include <cstddef>
#include <string>

#include "host/mex_entry.h"
#include "standin/standin_export.h"

extern "C" {

// libmx: the per-call allocation scope. End releases everything begun since
// the matching begin; results[0 .. numResults-1] are kept for the caller.
STANDIN_MX_API void standinBeginAllocationScope(void);
STANDIN_MX_API void standinEndAllocationScope(mxArray* const* results, int numResults);
// Number of blocks and arrays still held by the innermost scope (for tests).
STANDIN_MX_API size_t standinLiveAllocations(void);

// libmex: calls `function` inside a scope. Returns 1 when the module raised an
// error through mexErrMsgTxt, with its text copied into `message` (cut to fit,
// always terminated), else 0.
STANDIN_MEX_API int standinCallMexFunction(MexFunctionPointer function, int numLeftArgs, mxArray* leftArgs[],
                                           int numRightArgs, const mxArray* rightArgs[], char* message,
                                           size_t messageSize);

}  // extern "C"

namespace standin {

struct CallOutcome {
    bool raised = false;
    std::string message;  // the text mexErrMsgTxt was given
};

inline CallOutcome callMexFunction(MexFunctionPointer function, int numLeftArgs, mxArray* leftArgs[],
                                   int numRightArgs, const mxArray* rightArgs[]) {
    char message[1024];
    CallOutcome outcome;
    outcome.raised =
        standinCallMexFunction(function, numLeftArgs, leftArgs, numRightArgs, rightArgs, message, sizeof message) != 0;
    if (outcome.raised) outcome.message = message;
    return outcome;
}

// An allocation scope for code that calls module functions directly, not
// through mexFunction (tests); everything allocated inside is freed at its end.
class AllocationScope {
public:
    AllocationScope() { standinBeginAllocationScope(); }
    ~AllocationScope() { standinEndAllocationScope(nullptr, 0); }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
};

}  // namespace standin

#endif
