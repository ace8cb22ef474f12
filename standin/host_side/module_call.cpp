/*
 * Runs the module's entry point and turns an error it raises into a returned value. Method calls
 * go through MethodCaller, which reuses one argument set and one message buffer. Direct calls
 * build a fresh argument list and pass through directCall to callMexFunction. Both paths end in
 * standinCallMexFunction. Argument lists only borrow their arrays, so the HostArray owners must
 * outlive the call.
 */
#include "standin/host_side/module_call.h"

namespace standin {

CallOutcome callMexFunction(MexFunctionPointer entry, int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                            const mxArray* rightArgs[]) {
    char message[STANDIN_MESSAGE_SIZE];
    CallOutcome outcome;
    outcome.raised =
        standinCallMexFunction(entry, numLeftArgs, leftArgs, numRightArgs, rightArgs, message, sizeof message) != 0;
    // The wrapper fills the buffer only on an error; after a normal return it is uninitialised and
    // must not be read.
    if (outcome.raised) outcome.message = message;
    return outcome;
}

// flagValue_ points into flag_'s data, so flag_ must stay declared before it and must not be
// replaced.
MethodCaller::MethodCaller(MexFunctionPointer entry)
    : entry_(entry), flag_(scalar(0)), flagValue_(mxGetPr(flag_.get())) {}

CallOutcome MethodCaller::call(BlockRecord* record, double flag) {
    *flagValue_ = flag;
    return call(record, flag_.get());
}

CallOutcome MethodCaller::call(BlockRecord* record, const mxArray* flag) {
    if (tryCall(record, flag)) return {};
    return {true, message_};
}

CallOutcome callMethod(MexFunctionPointer entry, BlockRecord* record, double flag) {
    return MethodCaller(entry).call(record, flag);
}

// `right` is taken by value because the wrapper wants a pointer to non-const elements, which a
// const vector cannot give. numLeftArgs may be at most 2, the room in `left`.
CallOutcome directCall(MexFunctionPointer entry, int numLeftArgs, std::vector<const mxArray*> right,
                       HostArray* result) {
    mxArray* left[2] = {nullptr, nullptr};
    const CallOutcome outcome = callMexFunction(entry, numLeftArgs, left, static_cast<int>(right.size()),
                                                right.empty() ? nullptr : right.data());
    HostArray first(left[DIRECT_RESULT_ARGUMENT]);
    HostArray second(left[1]);  // a second result, if any, is freed here
    if (result != nullptr) *result = std::move(first);
    return outcome;
}

CallOutcome registerBlock(MexFunctionPointer entry, BlockRecord* record, HostArray* sizes) {
    HostArray empty = emptyArray();
    HostArray address = recordAddressArray(record, static_cast<double>(RECORD_VERSION));
    HostArray flag = scalar(DIRECT_SIZES_FLAG);
    std::vector<const mxArray*> right(DIRECT_MIN_RIGHT_ARGS, empty.get());
    right[DIRECT_RECORD_ARGUMENT] = address.get();
    right[DIRECT_FLAG_ARGUMENT] = flag.get();
    return directCall(entry, 1, right, sizes);
}

CallOutcome sizesQuery(MexFunctionPointer entry, const std::vector<const mxArray*>& parameters, HostArray* result) {
    HostArray empty = emptyArray();
    HostArray flag = scalar(DIRECT_SIZES_FLAG);
    std::vector<const mxArray*> right(DIRECT_MIN_RIGHT_ARGS, empty.get());
    right[DIRECT_FLAG_ARGUMENT] = flag.get();
    // Parameter i lands at index DIRECT_MIN_RIGHT_ARGS + i, behind the fixed arguments.
    right.insert(right.end(), parameters.begin(), parameters.end());
    return directCall(entry, 1, right, result);
}

AllocationScope::AllocationScope() { standinBeginAllocationScope(); }
// Keeps no array as a result. It leaves the innermost context, so scopes must end in reverse
// order.
AllocationScope::~AllocationScope() { standinEndAllocationScope(nullptr, 0); }

}  // namespace standin
