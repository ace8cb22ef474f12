// libmx: the chain of call contexts and the memory each owns.
#include "standin/libmx/call_allocation.h"
#include "standin/libmx/call_context.h"

#include <cstdio>
#include <cstdlib>

#include "standin/libmx/libmx.h"

namespace {

// A plain pointer keeps thread-local storage trivial. libmx is linked by the
// host program, never loaded later, so on ELF targets the initial-exec model
// holds and spares every call a lookup of the thread's block.
#if defined(__ELF__)
#define STANDIN_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define STANDIN_TLS_MODEL
#endif
thread_local StandinCallContext* innermost STANDIN_TLS_MODEL = nullptr;

StandinCallContext& currentContext() {
    if (innermost == nullptr) {
        // The module may allocate only during a call; anything else is a
        // miswired host.
        std::fputs("stand-in host: mxCalloc or mxCreateDoubleMatrix outside a call\n", stderr);
        std::abort();
    }
    return *innermost;
}

// Appends to a list that grows by doubling; false when memory runs out.
template <typename T>
bool append(T*** items, size_t* count, size_t* capacity, T* item) {
    if (*count == *capacity) {
        const size_t grown = *capacity == 0 ? 8 : *capacity * 2;
        void* bigger = std::realloc(*items, grown * sizeof(T*));
        if (bigger == nullptr) return false;
        *items = static_cast<T**>(bigger);
        *capacity = grown;
    }
    (*items)[(*count)++] = item;
    return true;
}

void release(StandinCallContext* context, mxArray* const* results, int numResults) {
    for (size_t i = 0; i < context->numBlocks; ++i) std::free(context->blocks[i]);
    for (size_t i = 0; i < context->numArrays; ++i) {
        mxArray* array = context->arrays[i];
        bool kept = false;
        for (int k = 0; results != nullptr && k < numResults; ++k) kept = kept || results[k] == array;
        if (!kept) standinDestroyArray(array);
    }
    std::free(context->blocks);
    std::free(context->arrays);
    context->blocks = nullptr;
    context->arrays = nullptr;
    context->numBlocks = context->blockCapacity = 0;
    context->numArrays = context->arrayCapacity = 0;
}

// Kept out of line so that the common case below stays a few instructions.
__attribute__((noinline)) void leaveAndRelease(StandinCallContext* context, mxArray* const* results, int numResults) {
    // Contexts entered after this one and abandoned by an error jump go too.
    while (innermost != nullptr) {
        StandinCallContext* inner = innermost;
        innermost = inner->outer;
        if (inner == context) {
            release(inner, results, numResults);
            return;
        }
        release(inner, nullptr, 0);
        if (inner->allocatedByLibmx) std::free(inner);
    }
}

}  // namespace

namespace standin {

void* callCalloc(size_t count, size_t size) {
    StandinCallContext& context = currentContext();
    if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
    // At least one byte, so that each block is a distinct, freeable pointer.
    void* block = std::calloc(count * size == 0 ? 1 : count, count * size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    if (!append(&context.blocks, &context.numBlocks, &context.blockCapacity, block)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

bool adoptIntoCall(mxArray* array) {
    if (innermost == nullptr) return true;  // made by the host itself: the caller owns it
    return append(&innermost->arrays, &innermost->numArrays, &innermost->arrayCapacity, array);
}

}  // namespace standin

extern "C" {

void standinEnterCall(StandinCallContext* context) {
    context->outer = innermost;
    context->blocks = nullptr;
    context->numBlocks = context->blockCapacity = 0;
    context->arrays = nullptr;
    context->numArrays = context->arrayCapacity = 0;
    context->errorMark = nullptr;
    context->message[0] = '\0';
    context->allocatedByLibmx = 0;
    innermost = context;
}

void standinLeaveCall(StandinCallContext* context, mxArray* const* results, int numResults) {
    if (innermost == context && context->blocks == nullptr && context->arrays == nullptr) {
        innermost = context->outer;  // the common case: a call that allocated nothing
        return;
    }
    leaveAndRelease(context, results, numResults);
}

StandinCallContext* standinCurrentCall(void) { return innermost; }

void standinBeginAllocationScope(void) {
    auto* context = static_cast<StandinCallContext*>(std::malloc(sizeof(StandinCallContext)));
    if (context == nullptr) {
        std::fputs("stand-in host: no memory for a call context\n", stderr);
        std::abort();
    }
    standinEnterCall(context);
    context->allocatedByLibmx = 1;
}

void standinEndAllocationScope(mxArray* const* results, int numResults) {
    StandinCallContext* context = innermost;
    if (context == nullptr) return;
    standinLeaveCall(context, results, numResults);
    if (context->allocatedByLibmx) std::free(context);
}

size_t standinLiveAllocations(void) { return innermost == nullptr ? 0 : innermost->numBlocks + innermost->numArrays; }

}  // extern "C"
