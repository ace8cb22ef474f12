// Inside libmx only (libmex never includes it): what mxCalloc and
// mxCreateDoubleMatrix hand to the innermost call context of this thread
// (standin/libmx/call_context.h).
#ifndef QUARVELMONDE_STANDIN_LIBMX_CALL_ALLOCATION_H
#define QUARVELMONDE_STANDIN_LIBMX_CALL_ALLOCATION_H

#include <cstddef>

#include "host/host_arrays.h"

namespace standin {

// A zero-filled block owned by the innermost context; outside every call the
// process stops, since the module may allocate only during one.
void* callCalloc(size_t count, size_t size);
// Records `array` in the innermost context; false when it could not be recorded.
bool adoptIntoCall(mxArray* array);

}  // namespace standin

#endif
