// Timing two things in alternating batches on the same buffers, so that their
// ratio holds on a shared machine whose speed drifts by tens of percent within
// a minute: a slow spell falls on both sides alike.
#ifndef QUARVELMONDE_BENCH_PAIRED_TIMING_H
#define QUARVELMONDE_BENCH_PAIRED_TIMING_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace paired {

using Clock = std::chrono::steady_clock;

// About a millisecond of calls: long enough that the clock's own cost (tens
// of nanoseconds) is lost at W = 1, short enough that both sides of a pair
// see the same spell of the machine.
inline constexpr Clock::duration BATCH_TIME = std::chrono::milliseconds(1);

template <class F>
inline double timeCalls(F& f, int calls) {
    const auto t0 = Clock::now();
    for (int k = 0; k < calls; ++k) {
        f();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

template <class F>
inline int callsPerBatch(F& f) {
    const double target = std::chrono::duration<double, std::nano>(BATCH_TIME).count();
    f();
    for (int calls = 1;; calls *= 2) {
        const double elapsed = timeCalls(f, calls);
        if (elapsed >= target / 8 || calls >= (1 << 20)) {
            return std::max(1, static_cast<int>(calls * target / std::max(elapsed, 1.0)));
        }
    }
}

// Per iteration, a batch of `first` and one of `second`, each after one
// untimed call so that it runs in its own cache state and not the one the
// other side left behind; which goes first swaps every iteration, for the
// side that opens a round measured up to a tenth slower than the same calls
// later in it (W = 65536, where the output streams past the caches).
template <class First, class Second>
inline void alternate(benchmark::State& state, const char* firstName, First first, const char* secondName,
                      Second second) {
    const int firstCalls = callsPerBatch(first);
    const int secondCalls = callsPerBatch(second);
    double firstTime = 0;
    double secondTime = 0;
    auto runFirst = [&] {
        first();
        firstTime += timeCalls(first, firstCalls);
    };
    auto runSecond = [&] {
        second();
        secondTime += timeCalls(second, secondCalls);
    };
    bool firstOpens = true;
    for (auto _ : state) {
        if (firstOpens) {
            runFirst();
            runSecond();
        } else {
            runSecond();
            runFirst();
        }
        firstOpens = !firstOpens;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double firstNs = firstTime / (iterations * firstCalls);
    const double secondNs = secondTime / (iterations * secondCalls);
    state.counters[std::string(firstName) + "_ns"] = firstNs;
    state.counters[std::string(secondName) + "_ns"] = secondNs;
    state.counters["ratio"] = secondNs > 0 ? firstNs / secondNs : 0;
}

// One side of a round: its counter's name and what it calls.
struct Side {
    std::string name;
    std::function<void()> call;
};

// As alternate, for the first side against each of the others in turn, all
// in one round per iteration, in an order drawn anew each iteration: a fixed
// order, or one only rotated, left each side after the same other side and
// measured the first up to a tenth slower at W = 65536. Counters: each
// side's time per call
// (NAME_ns) and the first side's time over each other's (ratio_NAME), so
// that the report can choose the fastest other side from the medians of all
// repetitions and take the ratio that was measured against it.
inline void alternateWithEach(benchmark::State& state, std::vector<Side>& sides) {
    std::vector<int> calls;
    for (Side& side : sides) calls.push_back(callsPerBatch(side.call));
    std::vector<double> times(sides.size(), 0.0);
    std::vector<size_t> order(sides.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::mt19937 random(1);
    for (auto _ : state) {
        for (size_t k : order) {
            sides[k].call();
            times[k] += timeCalls(sides[k].call, calls[k]);
        }
        std::shuffle(order.begin(), order.end(), random);
    }
    const double iterations = static_cast<double>(state.iterations());
    std::vector<double> ns;
    for (size_t k = 0; k < sides.size(); ++k) {
        ns.push_back(times[k] / (iterations * calls[k]));
        state.counters[sides[k].name + "_ns"] = ns[k];
    }
    for (size_t k = 1; k < sides.size(); ++k) state.counters["ratio_" + sides[k].name] = ns[k] > 0 ? ns[0] / ns[k] : 0;
}

}  // namespace paired

#endif
