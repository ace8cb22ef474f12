// Inside libmx: the per-call scopes that own what a call allocated.
#ifndef QUARVELMONDE_STANDIN_ALLOCATION_SCOPE_H
#define QUARVELMONDE_STANDIN_ALLOCATION_SCOPE_H

#include <cstddef>

#include "host/host_arrays.h"

namespace standin {
// Zero-filled memory owned by the innermost scope of this thread.
void* scopedCalloc(size_t count, size_t size);
// Makes the innermost scope the owner of an array made during the call.
void adoptIntoScope(mxArray* array);
}  // namespace standin

#endif
