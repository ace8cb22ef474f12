// libmex: the call wrapper and the error call that does not return, the two
// ends of one setjmp/longjmp pair.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "standin/libmex/libmex.h"
#include "standin/libmx/call_context.h"

namespace {

// Kept apart from the setjmp frame so that no object with a destructor lives
// in a frame that a longjmp returns to.
void copyMessage(char* destination, size_t size, const char* text) {
    if (destination == nullptr || size == 0) return;
    std::snprintf(destination, size, "%s", text);
}

StandinCallContext* nearestMarkedContext() {
    StandinCallContext* context = standinCurrentCall();
    while (context != nullptr && context->errorMark == nullptr) context = context->outer;
    return context;
}

}  // namespace

extern "C" {

void mexErrMsgTxt(const char* text) {
    StandinCallContext* context = nearestMarkedContext();
    if (context == nullptr) {
        std::fprintf(stderr, "stand-in host: mexErrMsgTxt outside a call: %s\n", text != nullptr ? text : "");
        std::abort();
    }
    // The text may live in the module's own stack frame: copy it before the
    // jump abandons that frame.
    copyMessage(context->message, sizeof context->message, text != nullptr ? text : "");
    std::longjmp(*context->errorMark, 1);
}

int standinCallMexFunction(MexFunctionPointer function, int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                           const mxArray* rightArgs[], char* message, size_t messageSize) {
    StandinCallContext context;
    std::jmp_buf mark;
    standinEnterCall(&context);
    context.errorMark = &mark;
    volatile int raised = 0;
    if (setjmp(mark) == 0) {
        function(numLeftArgs, leftArgs, numRightArgs, rightArgs);
    } else {
        raised = 1;
    }
    // A method call has no result slots (its leftArgs[1] is the record).
    const int resultSlots = numLeftArgs < 0 || leftArgs == nullptr ? 0 : (numLeftArgs > 0 ? numLeftArgs : 1);
    standinLeaveCall(&context, raised ? nullptr : leftArgs, raised ? 0 : resultSlots);
    if (raised) {
        copyMessage(message, messageSize, context.message);
        for (int i = 0; i < resultSlots; ++i) leftArgs[i] = nullptr;  // would point at freed arrays
    }
    return raised;
}

}  // extern "C"
