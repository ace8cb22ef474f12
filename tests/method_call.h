// Host method calls through mexFunction, as the host makes them.
#ifndef QUARVELMONDE_TESTS_METHOD_CALL_H
#define QUARVELMONDE_TESTS_METHOD_CALL_H

#include "host/mex_entry.h"
#include "standin/arrays.h"
#include "standin/call_context.h"

namespace testing_support {

// Calls mexFunction for `flag` on `record` with a negative numLeftArgs.
inline standin::CallOutcome callMethod(BlockRecord* record, double flag) {
    standin::HostArray flagArray = standin::scalar(flag);
    mxArray* left[2] = {nullptr, reinterpret_cast<mxArray*>(record)};
    const mxArray* right[4] = {nullptr, nullptr, nullptr, flagArray.get()};
    return standin::callMexFunction(mexFunction, -1, left, 4, right);
}

}  // namespace testing_support

#endif
