// The one way the host side calls the module: every call goes through libmex's
// call wrapper, so each has its own call context (its allocations, its error
// mark). The engine, the tests, the benchmarks and the fuzzers all call
// through these.
#ifndef QUARVELMONDE_STANDIN_HOST_SIDE_MODULE_CALL_H
#define QUARVELMONDE_STANDIN_HOST_SIDE_MODULE_CALL_H

#include <string>
#include <vector>

#include "host/block_record.h"
#include "host/mex_entry.h"
#include "standin/host_side/arrays.h"
#include "standin/libmex/libmex.h"
#include "standin/libmx/call_context.h"

namespace standin {

struct CallOutcome {
    bool raised = false;
    std::string message;  // the text mexErrMsgTxt was given
};

// Any call, with the arguments exactly as given.
CallOutcome callMexFunction(MexFunctionPointer entry, int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                            const mxArray* rightArgs[]);

// The arguments of a host method call, laid out as host/protocol.h says:
// mexFunction(-1, left, METHOD_RIGHT_ARGS, right).
struct MethodCallArguments {
    MethodCallArguments(BlockRecord* record, const mxArray* flag) {
        left[METHOD_RECORD_ARGUMENT] = reinterpret_cast<mxArray*>(record);
        right[METHOD_FLAG_ARGUMENT] = flag;
    }
    mxArray* left[METHOD_RECORD_ARGUMENT + 1] = {};
    const mxArray* right[METHOD_RIGHT_ARGS] = {};
};

// Host method calls on records: mexFunction(-1, {_, record}, 4, {_, _, _, flag}).
// Keeps one flag array and fills it anew for each call, so that a call costs
// little more than the bare mexFunction call; so one caller serves one thread.
class MethodCaller {
public:
    explicit MethodCaller(MexFunctionPointer entry);
    CallOutcome call(BlockRecord* record, double flag);
    // With a flag array of the caller's (any storage class, shape or content).
    CallOutcome call(BlockRecord* record, const mxArray* flag);
    // The same without building an outcome: false when the module raised an
    // error, whose text raisedMessage() then holds. For the engine's steps.
    bool tryCall(BlockRecord* record, double flag) {
        *flagValue_ = flag;
        return tryCall(record, flag_.get());
    }
    const char* raisedMessage() const { return message_; }
    MexFunctionPointer entry() const { return entry_; }

private:
    bool tryCall(BlockRecord* record, const mxArray* flag) {
        arguments_.left[METHOD_RECORD_ARGUMENT] = reinterpret_cast<mxArray*>(record);
        arguments_.right[METHOD_FLAG_ARGUMENT] = flag;
        return standinCallMexFunction(entry_, -1, arguments_.left, METHOD_RIGHT_ARGS, arguments_.right, message_,
                                      sizeof message_) == 0;
    }

    MexFunctionPointer entry_;
    HostArray flag_;
    double* flagValue_;
    MethodCallArguments arguments_{nullptr, nullptr};
    char message_[STANDIN_MESSAGE_SIZE] = {};
};

// One host method call.
CallOutcome callMethod(MexFunctionPointer entry, BlockRecord* record, double flag);

// The registration call: a direct call in the record-address form with FLAG 0.
// The sizes vector goes into *sizes (null when the call raised an error).
CallOutcome registerBlock(MexFunctionPointer entry, BlockRecord* record, HostArray* sizes);

// A direct call with `right` as its arguments; leftArgs has room for two
// results, and the first, if any, goes into *result.
CallOutcome directCall(MexFunctionPointer entry, int numLeftArgs, std::vector<const mxArray*> right, HostArray* result);

// A plain-form sizes query: {[], [], [], 0, parameters...}.
CallOutcome sizesQuery(MexFunctionPointer entry, const std::vector<const mxArray*>& parameters, HostArray* result);

// A call context for code that calls module functions directly, not through
// mexFunction (tests); everything allocated inside is freed at its end.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
};

}  // namespace standin

#endif
