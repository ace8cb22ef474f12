// Host method calls through mexFunction, as the host makes them.
#ifndef QUARVELMONDE_TESTS_METHOD_CALL_H
#define QUARVELMONDE_TESTS_METHOD_CALL_H

#include "host/mex_entry.h"
#include "standin/host_side/module_call.h"

namespace testing_support {

// Calls mexFunction for `flag` on `record` with a negative numLeftArgs.
inline standin::CallOutcome callMethod(BlockRecord* record, double flag) {
    return standin::callMethod(mexFunction, record, flag);
}

}  // namespace testing_support

#endif
