// The fastest ways this machine has to move the bytes a step moves, as
// yardsticks for the step: storing its output, reading its input, and at one
// bit per integer (input and output the same size) copying one to the other.
// Each comes as a few candidates; a benchmark times the step against all of
// them in turn, and the report takes, from the medians of all repetitions,
// the fastest as the limit, so that the limit is the machine's and not one
// routine's.
//
// The candidates are every way this processor has
// (conversion::availableInstructionSet), whatever level the step is forced
// to with QUARVELMONDE_ISA, and they run on the step's own buffers, so that
// a limit is the machine's at the offsets the step sees.
#ifndef QUARVELMONDE_BENCH_MACHINE_LIMITS_H
#define QUARVELMONDE_BENCH_MACHINE_LIMITS_H

#include <cstddef>
#include <vector>

namespace limits {

struct StoreCandidate {
    const char* name;
    // Writes count doubles whose values change from store to store, as a
    // kernel's computed output does.
    void (*store)(double* out, size_t count);
};
struct LoadCandidate {
    const char* name;
    // Reads count doubles; returns a value that depends on all of them.
    double (*load)(const double* in, size_t count);
};
struct CopyCandidate {
    const char* name;
    void (*copy)(const double* in, size_t count, double* out);
};

std::vector<StoreCandidate> storeCandidates();
std::vector<LoadCandidate> loadCandidates();
std::vector<CopyCandidate> copyCandidates();

// Zeros by memset, printed beside the store limit but not one of its
// candidates: from a few KiB up it fills whole cache lines without reading
// them (rep stosb), which no loop storing computed values can do.
void constantFill(double* out, size_t count);

// Writes the step's output from its input: after the step's head to a line,
// each vector of the input stored N times (outCount / inCount), as it is and
// with its signs flipped by turns, at the widest vectors this processor has.
// Printed beside the store limit, not one of its candidates: a kernel's
// stores wait on the loads of its input, which stores of values held in
// registers do not.
using InputFedStore = void (*)(const double* in, size_t inCount, double* out, size_t outCount);
// Null without AVX.
InputFedStore inputFedStore();

}  // namespace limits

#endif
