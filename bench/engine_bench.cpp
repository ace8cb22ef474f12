// The stand-in host's per-step cost against the bare entry point, W = 1, where
// the fixed cost of a call is all there is:
//   EngineStepOverBareCall   one output step of a one-block chain through the
//                            engine (call wrapper, call context, error check)
//   CallWrapperOverBareCall  the call wrapper alone: the floor that one call
//                            context per call sets
// each against one bare mexFunction call for the same block and width, timed
// in alternating batches. Every result is checked after timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/paired_timing.h"
#include "block/quarvelmonde.h"
#include "host/mex_entry.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"
#include "standin/libmex/libmex.h"
#include "standin/simhost/engine.h"

namespace {

constexpr int NUM_BITS = 8;
constexpr double INPUT = 200;
const std::vector<double> EXPECTED_BITS = {1, 1, 0, 0, 1, 0, 0, 0};

std::vector<standin::HostArray> dialogValues() {
    std::vector<standin::HostArray> values;
    values.push_back(standin::scalar(NUM_BITS));
    values.push_back(standin::scalar(INPUT_TYPE_INTEGERS));
    return values;
}

// A block outside any engine, and the arguments of its outputs call.
struct BareBlock {
    standin::HostBlock block;
    standin::HostArray flag = standin::scalar(FLAG_OUTPUTS);
    standin::MethodCallArguments call{block.record(), flag.get()};

    BareBlock() {
        block.setParameters(dialogValues());
        block.setInputSignal({INPUT});
        block.allocateOutputSignal(NUM_BITS);
    }
    void callBare() { mexFunction(-1, call.left, METHOD_RIGHT_ARGS, call.right); }
    bool right() { return block.errorStatus() == nullptr && block.outputSignal() == EXPECTED_BITS; }
};

void EngineStepOverBareCall(benchmark::State& state) {
    standin::Engine engine(mexFunction, "quarvelmonde");
    standin::StageResult outcome = engine.addBlock(dialogValues());
    if (outcome.ok()) outcome = engine.negotiate(FRAME_SAMPLE_BASED, standin::Extents{1}, std::nullopt);
    if (!outcome.ok()) return state.SkipWithError(outcome.message.c_str());
    BareBlock bare;

    const double input = INPUT;
    paired::alternate(
        state, "engine", [&] { outcome = engine.step(&input, 1); }, "bare", [&] { bare.callBare(); });

    if (!outcome.ok() || engine.output() != EXPECTED_BITS) return state.SkipWithError("the engine's step is wrong");
    if (!bare.right()) return state.SkipWithError("the bare call's step is wrong");
}

void CallWrapperOverBareCall(benchmark::State& state) {
    BareBlock wrapped;
    BareBlock bare;
    char message[STANDIN_MESSAGE_SIZE];
    int raised = 0;
    paired::alternate(
        state, "wrapper",
        [&] {
            raised |= standinCallMexFunction(mexFunction, -1, wrapped.call.left, METHOD_RIGHT_ARGS, wrapped.call.right,
                                             message, sizeof message);
        },
        "bare", [&] { bare.callBare(); });
    if (raised != 0 || !wrapped.right()) return state.SkipWithError("the wrapped call's step is wrong");
    if (!bare.right()) return state.SkipWithError("the bare call's step is wrong");
}

BENCHMARK(EngineStepOverBareCall);
BENCHMARK(CallWrapperOverBareCall);

}  // namespace

BENCHMARK_MAIN();
