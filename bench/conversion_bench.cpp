// The output step against the machine's limits, in one run. Each benchmark
// times two things in turn on the same block and buffers: the step and memset
// of the same output bytes (store limit), the step and a sum of the same input
// doubles over independent accumulators (load limit), the literal algorithm
// and the step, mexFunction and the direct call. Alternating batches is what
// makes the ratio hold on a shared machine, whose speed drifts by tens of
// percent within a minute: a slow spell falls on both sides alike. Counters:
// each side's mean time per call and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/literal_conversion.h"
#include "block/conversion_kernel.h"
#include "block/quarvelmonde.h"
#include "host/mex_entry.h"
#include "standin/host_block.h"

namespace {

// A block set up for one direction, with random valid input of W integers.
struct Setup {
    standin::HostBlock block;
    standin::HostArray flag = standin::scalar(104);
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
    void callEntry() {
        mxArray* left[2] = {nullptr, reinterpret_cast<mxArray*>(block.record())};
        const mxArray* right[4] = {nullptr, nullptr, nullptr, flag.get()};
        mexFunction(-1, left, 4, right);
    }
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

using Clock = std::chrono::steady_clock;

// About a millisecond of calls: long enough that the clock's own cost (tens
// of nanoseconds) is lost at W = 1, short enough that both sides of a pair
// see the same spell of the machine.
constexpr Clock::duration BATCH_TIME = std::chrono::milliseconds(1);

template <class F>
double timeCalls(F& f, int calls) {
    const auto t0 = Clock::now();
    for (int k = 0; k < calls; ++k) {
        f();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

template <class F>
int callsPerBatch(F& f) {
    const double target = std::chrono::duration<double, std::nano>(BATCH_TIME).count();
    f();
    for (int calls = 1;; calls *= 2) {
        const double elapsed = timeCalls(f, calls);
        if (elapsed >= target / 8 || calls >= (1 << 20)) {
            return std::max(1, static_cast<int>(calls * target / std::max(elapsed, 1.0)));
        }
    }
}

// Per iteration, a batch of `first` and then one of `second`, each after one
// untimed call so that it runs in its own cache state and not the one the
// other side left behind.
template <class First, class Second>
void alternate(benchmark::State& state, const char* firstName, First first, const char* secondName, Second second) {
    const int firstCalls = callsPerBatch(first);
    const int secondCalls = callsPerBatch(second);
    double firstTime = 0;
    double secondTime = 0;
    for (auto _ : state) {
        first();
        firstTime += timeCalls(first, firstCalls);
        second();
        secondTime += timeCalls(second, secondCalls);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double firstNs = firstTime / (iterations * firstCalls);
    const double secondNs = secondTime / (iterations * secondCalls);
    state.counters[std::string(firstName) + "_ns"] = firstNs;
    state.counters[std::string(secondName) + "_ns"] = secondNs;
    state.counters["ratio"] = secondNs > 0 ? firstNs / secondNs : 0;
}

// Args: N, W (integers).
Setup integersIn(benchmark::State& state) {
    return Setup(static_cast<int>(state.range(0)), INPUT_TYPE_INTEGERS, static_cast<int>(state.range(1)));
}
Setup bitsIn(benchmark::State& state) {
    return Setup(static_cast<int>(state.range(0)), INPUT_TYPE_BITS, static_cast<int>(state.range(1)));
}

void IntegersIn_StepOverStoreLimit(benchmark::State& state) {
    Setup s = integersIn(state);
    alternate(state, "step", [&] { s.step(); }, "store_limit", [&] { s.storeLimit(); });
}
void IntegersIn_LiteralOverStep(benchmark::State& state) {
    Setup s = integersIn(state);
    alternate(state, "literal", [&] { s.literalIntegersIn(); }, "step", [&] { s.step(); });
}
void IntegersIn_EntryOverDirect(benchmark::State& state) {
    Setup s = integersIn(state);
    alternate(state, "entry", [&] { s.callEntry(); }, "direct", [&] { s.step(); });
}
void BitsIn_StepOverLoadLimit(benchmark::State& state) {
    Setup s = bitsIn(state);
    alternate(state, "step", [&] { s.step(); }, "load_limit", [&] { s.loadLimit(); });
}
void BitsIn_LiteralOverStep(benchmark::State& state) {
    Setup s = bitsIn(state);
    alternate(state, "literal", [&] { s.literalBitsIn(); }, "step", [&] { s.step(); });
}
void BitsIn_EntryOverDirect(benchmark::State& state) {
    Setup s = bitsIn(state);
    alternate(state, "entry", [&] { s.callEntry(); }, "direct", [&] { s.step(); });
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
