// The output step against the machine's limits, in one run: the step called
// directly and through mexFunction, memset of the same output bytes (store
// limit), a sum of the same input doubles over independent accumulators
// (load limit), and the literal algorithm.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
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

    Setup(int numBits, int inputType, int widthInIntegers) {
        std::vector<standin::HostArray> params;
        params.push_back(standin::scalar(numBits));
        params.push_back(standin::scalar(inputType));
        block.setParameters(std::move(params));
        std::mt19937 random(42);
        std::vector<double> input;
        if (inputType == INPUT_TYPE_INTEGERS) {
            std::uniform_int_distribution<uint32_t> value(0, static_cast<uint32_t>((1ull << numBits) - 1));
            for (int i = 0; i < widthInIntegers; ++i) input.push_back(value(random));
            block.setInputSignal(input);
            block.allocateOutputSignal(static_cast<size_t>(widthInIntegers) * numBits);
        } else {
            std::uniform_int_distribution<int> bit(0, 1);
            for (int i = 0; i < widthInIntegers * numBits; ++i) input.push_back(bit(random));
            block.setInputSignal(input);
            block.allocateOutputSignal(static_cast<size_t>(widthInIntegers));
        }
    }
    const double* in() { return block.input().signal; }
    double* out() { return block.outputSignal().data(); }
    void callEntry() {
        mxArray* left[2] = {nullptr, reinterpret_cast<mxArray*>(block.record())};
        const mxArray* right[4] = {nullptr, nullptr, nullptr, flag.get()};
        mexFunction(-1, left, 4, right);
    }
};

void setBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Args: N, W (integers).
void IntegersIn_Step(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)), INPUT_TYPE_INTEGERS, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        mdlComputeOutputs(s.block.record(), 0);
        benchmark::ClobberMemory();
    }
    setBytes(state, s.block.outputSignal().size() * sizeof(double));
}
void IntegersIn_Entry(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)), INPUT_TYPE_INTEGERS, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        s.callEntry();
        benchmark::ClobberMemory();
    }
    setBytes(state, s.block.outputSignal().size() * sizeof(double));
}
void IntegersIn_Literal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Setup s(n, INPUT_TYPE_INTEGERS, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(literal::integersToBits(s.in(), state.range(1), n, s.out()));
        benchmark::ClobberMemory();
    }
    setBytes(state, s.block.outputSignal().size() * sizeof(double));
}
void IntegersIn_StoreLimit(benchmark::State& state) {
    std::vector<double> out(static_cast<size_t>(state.range(0) * state.range(1)));
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * sizeof(double));
        benchmark::ClobberMemory();
    }
    setBytes(state, out.size() * sizeof(double));
}

void BitsIn_Step(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)), INPUT_TYPE_BITS, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        mdlComputeOutputs(s.block.record(), 0);
        benchmark::ClobberMemory();
    }
    setBytes(state, static_cast<size_t>(s.block.input().width) * sizeof(double));
}
void BitsIn_Entry(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)), INPUT_TYPE_BITS, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        s.callEntry();
        benchmark::ClobberMemory();
    }
    setBytes(state, static_cast<size_t>(s.block.input().width) * sizeof(double));
}
void BitsIn_Literal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Setup s(n, INPUT_TYPE_BITS, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(literal::bitsToIntegers(s.in(), state.range(1), n, s.out()));
        benchmark::ClobberMemory();
    }
    setBytes(state, static_cast<size_t>(s.block.input().width) * sizeof(double));
}
void BitsIn_LoadLimit(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0) * state.range(1));
    std::vector<double> in(count, 1.0);
    for (auto _ : state) {
        // Eight independent sums: not bound by one addition's latency.
        double acc[8] = {};
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            for (int k = 0; k < 8; ++k) acc[k] += in[i + k];
        }
        for (; i < count; ++i) acc[0] += in[i];
        benchmark::DoNotOptimize(acc);
    }
    setBytes(state, count * sizeof(double));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1, 8, 16, 31}) {
        for (int w : {1, 64, 4096, 65536}) b->Args({n, w});
    }
}

BENCHMARK(IntegersIn_Step)->Apply(sizes);
BENCHMARK(IntegersIn_Entry)->Apply(sizes);
BENCHMARK(IntegersIn_Literal)->Apply(sizes);
BENCHMARK(IntegersIn_StoreLimit)->Apply(sizes);
BENCHMARK(BitsIn_Step)->Apply(sizes);
BENCHMARK(BitsIn_Entry)->Apply(sizes);
BENCHMARK(BitsIn_Literal)->Apply(sizes);
BENCHMARK(BitsIn_LoadLimit)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
