// The output step against the machine's limits, in one run. Each benchmark
// times two things in turn on the same block and buffers: the step and memset
// of the same output bytes (store limit), the step and a sum of the same input
// doubles over independent accumulators (load limit), the literal algorithm
// and the step, mexFunction and the direct call. Alternating batches is what
// makes the ratio hold on a shared machine, whose speed drifts by tens of
// percent within a minute: a slow spell falls on both sides alike. Counters:
// each side's mean time per call and their ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/literal_conversion.h"
#include "bench/paired_timing.h"
#include "block/conversion_kernel.h"
#include "block/quarvelmonde.h"
#include "host/mex_entry.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"

namespace {

// A block set up for one direction, with random valid input of W integers.
struct Setup {
    standin::HostBlock block;
    standin::HostArray flag = standin::scalar(FLAG_OUTPUTS);
    standin::MethodCallArguments outputsCall{block.record(), flag.get()};
    int numBits;
    int widthInIntegers;

    Setup(int n, int inputType, int w) : numBits(n), widthInIntegers(w) {
        std::vector<standin::HostArray> params;
        params.push_back(standin::scalar(numBits));
        params.push_back(standin::scalar(inputType));
        block.setParameters(std::move(params));
        std::mt19937 random(42);
        std::vector<double> input;
        if (inputType == INPUT_TYPE_INTEGERS) {
            std::uniform_int_distribution<uint32_t> value(0, static_cast<uint32_t>((1ull << numBits) - 1));
            for (int i = 0; i < w; ++i) input.push_back(value(random));
            block.setInputSignal(input);
            block.allocateOutputSignal(static_cast<size_t>(w) * numBits);
        } else {
            std::uniform_int_distribution<int> bit(0, 1);
            for (int i = 0; i < w * numBits; ++i) input.push_back(bit(random));
            block.setInputSignal(input);
            block.allocateOutputSignal(static_cast<size_t>(w));
        }
    }
    const double* in() { return block.input().signal; }
    size_t inputCount() { return static_cast<size_t>(block.input().width); }
    double* out() { return block.outputSignal().data(); }
    size_t outputBytes() { return block.outputSignal().size() * sizeof(double); }

    void step() { mdlComputeOutputs(block.record(), 0); }
    // The bare call, without the host's call wrapper: what the entry point
    // itself adds to the step.
    void callEntry() { mexFunction(-1, outputsCall.left, METHOD_RIGHT_ARGS, outputsCall.right); }
    void storeLimit() { std::memset(out(), 0, outputBytes()); }
    void loadLimit() {
        // Eight independent sums: not bound by one addition's latency.
        const double* x = in();
        const size_t count = inputCount();
        double acc[8] = {};
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            for (int k = 0; k < 8; ++k) acc[k] += x[i + k];
        }
        for (; i < count; ++i) acc[0] += x[i];
        // Only the total escapes, so the accumulators stay in registers.
        double total = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
        benchmark::DoNotOptimize(total);
    }
    void literalIntegersIn() {
        benchmark::DoNotOptimize(literal::integersToBits(in(), widthInIntegers, numBits, out()));
    }
    void literalBitsIn() { benchmark::DoNotOptimize(literal::bitsToIntegers(in(), widthInIntegers, numBits, out())); }
};

// Args: N, W (integers).
Setup integersIn(benchmark::State& state) {
    return Setup(static_cast<int>(state.range(0)), INPUT_TYPE_INTEGERS, static_cast<int>(state.range(1)));
}
Setup bitsIn(benchmark::State& state) {
    return Setup(static_cast<int>(state.range(0)), INPUT_TYPE_BITS, static_cast<int>(state.range(1)));
}

void IntegersIn_StepOverStoreLimit(benchmark::State& state) {
    Setup s = integersIn(state);
    paired::alternate(state, "step", [&] { s.step(); }, "store_limit", [&] { s.storeLimit(); });
}
void IntegersIn_LiteralOverStep(benchmark::State& state) {
    Setup s = integersIn(state);
    paired::alternate(state, "literal", [&] { s.literalIntegersIn(); }, "step", [&] { s.step(); });
}
void IntegersIn_EntryOverDirect(benchmark::State& state) {
    Setup s = integersIn(state);
    paired::alternate(state, "entry", [&] { s.callEntry(); }, "direct", [&] { s.step(); });
}
void BitsIn_StepOverLoadLimit(benchmark::State& state) {
    Setup s = bitsIn(state);
    paired::alternate(state, "step", [&] { s.step(); }, "load_limit", [&] { s.loadLimit(); });
}
void BitsIn_LiteralOverStep(benchmark::State& state) {
    Setup s = bitsIn(state);
    paired::alternate(state, "literal", [&] { s.literalBitsIn(); }, "step", [&] { s.step(); });
}
void BitsIn_EntryOverDirect(benchmark::State& state) {
    Setup s = bitsIn(state);
    paired::alternate(state, "entry", [&] { s.callEntry(); }, "direct", [&] { s.step(); });
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1, 8, 16, 31}) {
        for (int w : {1, 64, 4096, 65536}) b->Args({n, w});
    }
}

BENCHMARK(IntegersIn_StepOverStoreLimit)->Apply(sizes);
BENCHMARK(IntegersIn_LiteralOverStep)->Apply(sizes);
BENCHMARK(IntegersIn_EntryOverDirect)->Apply(sizes);
BENCHMARK(BitsIn_StepOverLoadLimit)->Apply(sizes);
BENCHMARK(BitsIn_LiteralOverStep)->Apply(sizes);
BENCHMARK(BitsIn_EntryOverDirect)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
