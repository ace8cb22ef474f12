// The direct call: any argument count and any arrays, in the plain form and
// in the record-address form naming a real record with any functionName.
#include <cstdlib>

#include "entry/simulink.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"
#include "tests/fuzz/fuzz_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const int numLeftArgs = data.ConsumeIntegralInRange(0, 2);
    const int numRightArgs = data.ConsumeIntegralInRange(0, 8);
    standin::HostBlock block(data.ConsumeRandomLengthString(160));
    if (data.ConsumeBool()) block.record()->functionName = nullptr;
    std::vector<standin::HostArray> parameters;
    for (int i = data.ConsumeIntegralInRange(0, 3); i > 0; --i) parameters.push_back(fuzzing::fuzzArray(data));
    block.setParameters(std::move(parameters));

    std::vector<standin::HostArray> arguments;
    for (int i = 0; i < numRightArgs; ++i) {
        if (i == 1 && data.ConsumeBool()) {
            // A record address, exact or nudged, with the version or near it.
            const double address = static_cast<double>(reinterpret_cast<uintptr_t>(block.record())) +
                                   data.ConsumeIntegralInRange(-2, 2) * (data.ConsumeBool() ? 1.0 : 0.5);
            const double version = data.ConsumeBool() ? 5200229.0 : fuzzing::fuzzDouble(data);
            arguments.push_back(standin::doubleArray(2, 1, {data.ConsumeBool() ? address : 0.0, version}));
        } else if (i == 3 && data.ConsumeBool()) {
            arguments.push_back(standin::scalar(data.ConsumeBool() ? 0.0 : fuzzing::fuzzDouble(data)));
        } else {
            arguments.push_back(fuzzing::fuzzArray(data));
            const mxArray* a = arguments.back().get();
            if (i == 1 && mxIsDouble(a) && mxGetM(a) == 2 && mxGetN(a) > 0 && mxGetPr(a)[1] == 5200229.0) {
                // The protocol trusts a well-formed address: an arbitrary one
                // is kept only when it cannot name a record.
                const double address = mxGetPr(a)[0];
                if (address >= 65536.0 && address == std::trunc(address) && address < 18446744073709551616.0) {
                    mxGetPr(a)[0] = static_cast<double>(reinterpret_cast<uintptr_t>(block.record()));
                }
            }
        }
    }
    std::vector<const mxArray*> right;
    for (const standin::HostArray& a : arguments) right.push_back(a.get());
    mxArray* left[2] = {nullptr, nullptr};
    const standin::CallOutcome outcome =
        standin::callMexFunction(mexFunction, numLeftArgs, left, numRightArgs, right.empty() ? nullptr : right.data());
    standin::HostArray result(left[0]);
    if (!outcome.raised && (!result || mxGetM(result.get()) != 38 || mxGetN(result.get()) != 1)) {
        std::abort();  // a finished query always answers with the sizes vector
    }
    if (outcome.raised && outcome.message.size() >= COMMAND_LINE_MESSAGE_SIZE) std::abort();
    return 0;
}
