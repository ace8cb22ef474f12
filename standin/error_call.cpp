// libmex: the call wrapper and the error call that does not return.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "standin/call_context.h"

namespace {

struct CallFrame {
    std::jmp_buf mark;
    CallFrame* outer;
    char message[1024];
};

thread_local CallFrame* activeFrame = nullptr;

// Kept apart from the setjmp frame so that no object with a destructor lives
// in a frame that a longjmp returns to.
void copyMessage(char* destination, size_t size, const char* text) {
    if (destination == nullptr || size == 0) return;
    std::snprintf(destination, size, "%s", text);
}

}  // namespace

extern "C" {

void mexErrMsgTxt(const char* text) {
    CallFrame* frame = activeFrame;
    if (frame == nullptr) {
        std::fprintf(stderr, "stand-in host: mexErrMsgTxt outside a call: %s\n", text != nullptr ? text : "");
        std::abort();
    }
    // The text may live in the module's own stack frame: copy it before the
    // jump abandons that frame.
    copyMessage(frame->message, sizeof frame->message, text != nullptr ? text : "");
    std::longjmp(frame->mark, 1);
}

int standinCallMexFunction(MexFunctionPointer function, int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                           const mxArray* rightArgs[], char* message, size_t messageSize) {
    CallFrame frame;
    frame.outer = activeFrame;
    frame.message[0] = '\0';
    standinBeginAllocationScope();
    activeFrame = &frame;
    volatile int raised = 0;
    if (setjmp(frame.mark) == 0) {
        function(numLeftArgs, leftArgs, numRightArgs, rightArgs);
    } else {
        raised = 1;
    }
    activeFrame = frame.outer;
    // A direct call's result slots pass to the caller when it finishes; an
    // abandoned call hands nothing over. A method call has no result slots
    // (its leftArgs[1] is the record).
    const int resultSlots = numLeftArgs < 0 || leftArgs == nullptr ? 0 : (numLeftArgs > 0 ? numLeftArgs : 1);
    standinEndAllocationScope(raised ? nullptr : leftArgs, raised ? 0 : resultSlots);
    if (raised) {
        copyMessage(message, messageSize, frame.message);
        for (int i = 0; i < resultSlots; ++i) leftArgs[i] = nullptr;  // would point at freed arrays
    }
    return raised;
}

}  // extern "C"
