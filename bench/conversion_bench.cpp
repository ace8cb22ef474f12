// The output step against the machine's limits, in one run. Each benchmark
// times two things in turn on the same block and buffers:
//   StepOverStoreLimit  the step; each way to store its output bytes, and a
//                       constant fill (memset) shown beside them
//   StepOverLoadLimit   the step; each way to read its input bytes
//   StepOverCopyLimit   (N = 1, where input and output are the same size) the
//                       step; each way to copy the input to the output
//   ReferenceOverStep   the reference loops, the plainest statement of the
//                       conversion; the step (W > 1)
//   OneIntegerPaths     (W = 1, where a call is all fixed cost) the step
//                       through the call wrapper, through mexFunction, the
//                       conversion with its lookup, the kernel alone
//   EntryOverDirect     the step through mexFunction; the method called directly
//   EveryRow            the kernel of every row of the module's table that
//                       serves N on a level this processor runs, the level's
//                       own pick first (tools/bench_report.sh --rows)
// Alternating batches is what makes the ratio hold on a shared machine,
// whose speed drifts by tens of percent within a minute: a slow spell falls on
// both sides alike. Counters: each side's mean time per call and the ratios
// of the first side to the others; the label names the instruction set the
// step ran with (QUARVELMONDE_ISA lowers it). After timing, the step's output
// must equal the reference's and errorStatus must be null, or the benchmark
// fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/machine_limits.h"
#include "bench/paired_timing.h"
#include "block/conversion_kernel.h"
#include "block/conversion_kernel/reference.h"
#include "block/conversion_kernel/rows.h"
#include "block/conversion_kernel/selection.h"
#include "block/quarvelmonde.h"
#include "host/mex_entry.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"

namespace {

// A block set up for one direction, with random valid input of W integers,
// and the output the reference makes of it.
struct Setup {
    standin::HostBlock block;
    standin::HostArray flag = standin::scalar(FLAG_OUTPUTS);
    standin::MethodCallArguments outputsCall{block.record(), flag.get()};
    int numBits;
    int inputType;
    int widthInIntegers;
    std::vector<double> expected;
    std::vector<double> scratch;  // where the reference side writes
    standin::MethodCaller caller{mexFunction};
    conversion::Kernel selected;

    Setup(int n, int type, int w)
        : numBits(n),
          inputType(type),
          widthInIntegers(w),
          selected(conversion::selectedKernel(
              type == INPUT_TYPE_INTEGERS ? conversion::Direction::INTEGERS_IN : conversion::Direction::BITS_IN,
              conversion::activeInstructionSet(), n, conversion::activeProcessorFamily())) {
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
        expected.assign(block.outputSignal().size(), 0.0);
        scratch = expected;
        reference(expected.data());
    }
    const double* in() { return block.input().signal; }
    size_t inputCount() { return static_cast<size_t>(block.input().width); }
    double* out() { return block.outputSignal().data(); }
    size_t outputCount() { return block.outputSignal().size(); }

    void step() { mdlComputeOutputs(block.record(), 0); }
    // The bare call, without the host's call wrapper: what the entry point
    // itself adds to the step.
    void callEntry() { mexFunction(-1, outputsCall.left, METHOD_RIGHT_ARGS, outputsCall.right); }
    // The conversion as the output method calls it: the selection lookup,
    // then the kernel.
    void convert() {
        if (inputType == INPUT_TYPE_INTEGERS) {
            benchmark::DoNotOptimize(conversion::integersToBits(in(), widthInIntegers, numBits, out()));
        } else {
            benchmark::DoNotOptimize(conversion::bitsToIntegers(in(), widthInIntegers, numBits, out()));
        }
    }
    void kernel() { benchmark::DoNotOptimize(selected(in(), widthInIntegers, out())); }
    void reference(double* into) {
        if (inputType == INPUT_TYPE_INTEGERS) {
            benchmark::DoNotOptimize(conversion::integersToBitsReference(in(), widthInIntegers, numBits, into));
        } else {
            benchmark::DoNotOptimize(conversion::bitsToIntegersReference(in(), widthInIntegers, numBits, into));
        }
    }

    // The step's output is the reference's and it stored no message; the
    // timed side that runs last may have overwritten the buffer, so the step
    // runs once more first.
    bool stepIsRight() {
        step();
        return block.errorStatus() == nullptr && block.outputSignal() == expected;
    }
};

Setup setupFor(benchmark::State& state, int inputType) {
    return Setup(static_cast<int>(state.range(0)), inputType, static_cast<int>(state.range(1)));
}

// The label: the level the step ran at, then the family of the row that
// served this N (block/conversion_kernel/rows.h), which the report prints.
void finish(benchmark::State& state, Setup& s) {
    const auto level = conversion::activeInstructionSet();
    const auto direction =
        s.inputType == INPUT_TYPE_INTEGERS ? conversion::Direction::INTEGERS_IN : conversion::Direction::BITS_IN;
    const conversion::TableRow* row = conversion::rowServing(conversion::BUILT_TABLE, direction, level, s.numBits,
                                                             conversion::activeProcessorFamily());
    state.SetLabel(std::string(conversion::instructionSetName(level)) + " " + conversion::familyInfo(row->family).name);
    if (!s.stepIsRight()) state.SkipWithError("the step's output differs from the reference's");
}

// The step first, then each candidate of a limit; the report takes the
// fastest candidate from the medians of all repetitions.
template <class Candidate, class Call>
std::vector<paired::Side> stepAndEach(Setup& s, const std::vector<Candidate>& candidates, Call call) {
    std::vector<paired::Side> sides = {{"step", [&s] { s.step(); }}};
    for (const Candidate& c : candidates) sides.push_back({c.name, [c, call] { call(c); }});
    return sides;
}

template <int INPUT_TYPE>
void StepOverStoreLimit(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    std::vector<paired::Side> sides =
        stepAndEach(s, limits::storeCandidates(), [&s](const auto& c) { c.store(s.out(), s.outputCount()); });
    sides.push_back({"constant_fill", [&s] { limits::constantFill(s.out(), s.outputCount()); }});
    if (const limits::InputFedStore fed = limits::inputFedStore()) {
        sides.push_back({"input_fed_store", [&s, fed] { fed(s.in(), s.inputCount(), s.out(), s.outputCount()); }});
    }
    paired::alternateWithEach(state, sides);
    finish(state, s);
}

template <int INPUT_TYPE>
void StepOverLoadLimit(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    std::vector<paired::Side> sides = stepAndEach(s, limits::loadCandidates(), [&s](const auto& c) {
        benchmark::DoNotOptimize(c.load(s.in(), s.inputCount()));
    });
    paired::alternateWithEach(state, sides);
    finish(state, s);
}

template <int INPUT_TYPE>
void StepOverCopyLimit(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    std::vector<paired::Side> sides =
        stepAndEach(s, limits::copyCandidates(), [&s](const auto& c) { c.copy(s.in(), s.inputCount(), s.out()); });
    paired::alternateWithEach(state, sides);
    finish(state, s);
}

template <int INPUT_TYPE>
void ReferenceOverStep(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    paired::alternate(
        state, "reference", [&] { s.reference(s.scratch.data()); }, "step", [&] { s.step(); });
    finish(state, s);
}

// W = 1, where a call is all fixed cost: the step by the engine's path (the
// stand-in host's call wrapper around mexFunction), through mexFunction
// bare, the conversion with its selection lookup, and the selected kernel
// alone.
template <int INPUT_TYPE>
void OneIntegerPaths(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    std::vector<paired::Side> sides = {
        {"call_wrapper", [&s] { benchmark::DoNotOptimize(s.caller.tryCall(s.block.record(), FLAG_OUTPUTS)); }},
        {"entry", [&s] { s.callEntry(); }},
        {"selection", [&s] { s.convert(); }},
        {"kernel", [&s] { s.kernel(); }},
    };
    paired::alternateWithEach(state, sides);
    finish(state, s);
}

template <int INPUT_TYPE>
void EntryOverDirect(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    paired::alternate(
        state, "entry", [&] { s.callEntry(); }, "direct", [&] { s.step(); });
    finish(state, s);
}

// Every row of the built module's table, on every level this processor
// runs, at N, in the same rounds: one side per family of the direction's
// rows that converts that way and has a kernel for N, whatever N its rows
// serve (a family serving N on two levels is one kernel). The label names each level's pick,
// "LEVEL=FAMILY" for every level up to the processor's, and each family's
// own level, "FAMILY@LEVEL", so that the report can judge each level's pick
// against the rows that level runs.
// After timing, every row's output must equal the reference's.
template <int INPUT_TYPE>
void EveryRow(benchmark::State& state) {
    Setup s = setupFor(state, INPUT_TYPE);
    const auto direction =
        INPUT_TYPE == INPUT_TYPE_INTEGERS ? conversion::Direction::INTEGERS_IN : conversion::Direction::BITS_IN;
    const conversion::InstructionSet top = conversion::availableInstructionSet();
    const conversion::ModuleTable& table = conversion::BUILT_TABLE;
    std::vector<conversion::FamilyId> families;
    std::string label;
    for (int level = 0; level <= static_cast<int>(top); ++level) {
        const auto set = static_cast<conversion::InstructionSet>(level);
        const conversion::FamilyId pick =
            conversion::rowServing(table, direction, set, s.numBits, conversion::activeProcessorFamily())->family;
        label += std::string(label.empty() ? "" : " ") + conversion::instructionSetName(set) + "=" +
                 conversion::familyInfo(pick).name;
    }
    // The processor's own pick first, then the others in the table's order.
    families.push_back(
        conversion::rowServing(table, direction, top, s.numBits, conversion::activeProcessorFamily())->family);
    for (size_t r = 0; r < table.count; ++r) {
        const conversion::TableRow& row = table.rows[r];
        const conversion::FamilyInfo& info = conversion::familyInfo(row.family);
        if (row.direction != direction || row.level > top || info.firstBits > s.numBits || s.numBits > info.lastBits ||
            (info.direction != direction && s.numBits != 1)) {
            continue;
        }
        bool known = false;
        for (conversion::FamilyId f : families) known = known || f == row.family;
        if (!known) families.push_back(row.family);
    }
    for (conversion::FamilyId f : families) {
        label += std::string(" ") + conversion::familyInfo(f).name + "@" +
                 conversion::instructionSetName(conversion::familyInfo(f).level);
    }
    std::vector<paired::Side> sides;
    for (conversion::FamilyId f : families) {
        const conversion::FamilyKernels k = conversion::kernelsOf(f);
        const conversion::Kernel kernel = k.kernels[s.numBits - k.firstBits];
        // As the conversion calls each kernel, its blocks on whole lines.
        sides.push_back({conversion::familyInfo(f).name, [&s, kernel, direction] {
                             benchmark::DoNotOptimize(conversion::convertFromALine(
                                 direction, kernel, s.in(), s.widthInIntegers, s.numBits, s.out()));
                         }});
    }
    paired::alternateWithEach(state, sides);
    state.SetLabel(label);
    for (paired::Side& side : sides) {
        std::fill(s.block.outputSignal().begin(), s.block.outputSignal().end(), -1.0);
        side.call();
        if (s.block.outputSignal() != s.expected) {
            state.SkipWithError((side.name + "'s output differs from the reference's").c_str());
            return;
        }
    }
}

const int BITS[] = {1, 8, 16, 31};
const int WIDTHS[] = {1, 64, 4096, 65536};

// With this variable set, the sizes of the limit benchmarks are every N from
// 1 to 31 at W = 64, 4096 and 65536 (tools/bench_report.sh --sweep).
constexpr char SWEEP_SETTING[] = "QUARVELMONDE_BENCH_SWEEP";
const int SWEEP_WIDTHS[] = {64, 4096, 65536};
bool sweeping() { return std::getenv(SWEEP_SETTING) != nullptr; }
// With this one set, the rows are timed at every N and those widths
// (tools/bench_report.sh --rows); else at the named N, W = 4096.
constexpr char ROWS_SETTING[] = "QUARVELMONDE_BENCH_ROWS";

void rowSizes(benchmark::internal::Benchmark* b) {
    if (std::getenv(ROWS_SETTING) != nullptr) {
        for (int n = 1; n <= MAX_NUM_BITS; ++n) {
            for (int w : SWEEP_WIDTHS) b->Args({n, w});
        }
        return;
    }
    for (int n : BITS) b->Args({n, 4096});
}

void everySize(benchmark::internal::Benchmark* b) {
    if (sweeping()) {
        for (int n = 1; n <= MAX_NUM_BITS; ++n) {
            for (int w : SWEEP_WIDTHS) b->Args({n, w});
        }
        return;
    }
    for (int n : BITS) {
        for (int w : WIDTHS) b->Args({n, w});
    }
}
void widerThanOne(benchmark::internal::Benchmark* b) {
    for (int n : BITS) {
        for (int w : WIDTHS) {
            if (w > 1) b->Args({n, w});
        }
    }
}
void widthOne(benchmark::internal::Benchmark* b) {
    for (int n : BITS) b->Args({n, 1});
}
void oneBit(benchmark::internal::Benchmark* b) {
    if (sweeping()) {
        for (int w : SWEEP_WIDTHS) b->Args({1, w});
        return;
    }
    for (int w : WIDTHS) b->Args({1, w});
}

constexpr int INTS = INPUT_TYPE_INTEGERS;
constexpr int BITS_IN = INPUT_TYPE_BITS;

BENCHMARK(StepOverStoreLimit<INTS>)->Name("IntegersIn_StepOverStoreLimit")->Apply(everySize);
BENCHMARK(StepOverCopyLimit<INTS>)->Name("IntegersIn_StepOverCopyLimit")->Apply(oneBit);
BENCHMARK(ReferenceOverStep<INTS>)->Name("IntegersIn_ReferenceOverStep")->Apply(widerThanOne);
BENCHMARK(OneIntegerPaths<INTS>)->Name("IntegersIn_OneIntegerPaths")->Apply(widthOne);
BENCHMARK(EntryOverDirect<INTS>)->Name("IntegersIn_EntryOverDirect")->Apply(everySize);
BENCHMARK(StepOverLoadLimit<BITS_IN>)->Name("BitsIn_StepOverLoadLimit")->Apply(everySize);
BENCHMARK(StepOverCopyLimit<BITS_IN>)->Name("BitsIn_StepOverCopyLimit")->Apply(oneBit);
BENCHMARK(ReferenceOverStep<BITS_IN>)->Name("BitsIn_ReferenceOverStep")->Apply(widerThanOne);
BENCHMARK(OneIntegerPaths<BITS_IN>)->Name("BitsIn_OneIntegerPaths")->Apply(widthOne);
BENCHMARK(EntryOverDirect<BITS_IN>)->Name("BitsIn_EntryOverDirect")->Apply(everySize);
BENCHMARK(EveryRow<INTS>)->Name("IntegersIn_EveryRow")->Apply(rowSizes);
BENCHMARK(EveryRow<BITS_IN>)->Name("BitsIn_EveryRow")->Apply(rowSizes);

}  // namespace

BENCHMARK_MAIN();
