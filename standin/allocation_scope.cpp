#include "standin/allocation_scope.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "standin/call_context.h"
#include "standin/host_array.h"

namespace {

struct Scope {
    Scope* outer;
    std::vector<void*> blocks;
    std::vector<mxArray*> arrays;
};

// Each thread has its own chain of scopes, so calls on different threads never
// share memory bookkeeping. A plain pointer keeps thread-local storage trivial.
thread_local Scope* innermost = nullptr;

Scope& currentScope() {
    if (innermost == nullptr) {
        // The module may allocate only during a call; anything else is a
        // miswired host.
        std::fputs("stand-in host: mxCalloc or mxCreateDoubleMatrix outside a call\n", stderr);
        std::abort();
    }
    return *innermost;
}

}  // namespace

namespace standin {

void* scopedCalloc(size_t count, size_t size) {
    Scope& scope = currentScope();
    if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
    // At least one byte, so that each block is a distinct, freeable pointer.
    void* block = std::calloc(count * size == 0 ? 1 : count, count * size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    try {
        scope.blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void adoptIntoScope(mxArray* array) {
    if (innermost == nullptr) return;  // made by the host itself: the caller owns it
    innermost->arrays.push_back(array);
}

}  // namespace standin

extern "C" {

void standinBeginAllocationScope(void) { innermost = new Scope{innermost, {}, {}}; }

void standinEndAllocationScope(mxArray* const* results, int numResults) {
    Scope* scope = innermost;
    if (scope == nullptr) return;
    innermost = scope->outer;
    for (void* block : scope->blocks) std::free(block);
    for (mxArray* array : scope->arrays) {
        bool kept = false;
        for (int i = 0; results != nullptr && i < numResults; ++i) kept = kept || results[i] == array;
        if (!kept) standinDestroyArray(array);
    }
    delete scope;
}

size_t standinLiveAllocations(void) {
    return innermost == nullptr ? 0 : innermost->blocks.size() + innermost->arrays.size();
}

}  // extern "C"
