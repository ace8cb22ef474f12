// Host method calls through the built module file's mexFunction, as the host
// makes them.
#ifndef QUARVELMONDE_TESTS_METHOD_CALL_H
#define QUARVELMONDE_TESTS_METHOD_CALL_H

#include "host/mex_entry.h"
#include "standin/host_side/module_call.h"
#include "tests/module_file.h"

namespace testing_support {

// Calls the module's mexFunction for `flag` on `record` with a negative
// numLeftArgs.
inline standin::CallOutcome callMethod(BlockRecord* record, double flag) {
    return standin::callMethod(moduleEntry(), record, flag);
}

}  // namespace testing_support

#endif
