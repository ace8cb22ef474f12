// The fastest ways this machine has to move the bytes a step moves, as
// yardsticks for the step: storing its output, reading its input, and at one
// bit per integer (input and output the same size) copying one to the other.
// Each comes as a few candidates; a benchmark times them all and keeps the
// fastest, so that the limit is the machine's and not one routine's.
#ifndef QUARVELMONDE_BENCH_MACHINE_LIMITS_H
#define QUARVELMONDE_BENCH_MACHINE_LIMITS_H

#include <cstddef>
#include <vector>

namespace limits {

struct StoreCandidate {
    const char* name;
    void (*store)(double* out, size_t count);  // writes count zeros
};
struct LoadCandidate {
    const char* name;
    double (*load)(const double* in, size_t count);  // reads count doubles, returns their sum
};
struct CopyCandidate {
    const char* name;
    void (*copy)(const double* in, size_t count, double* out);
};

// What this processor can run: memset, memcpy and plain loops everywhere,
// 256-bit loops where it has AVX, 128-bit ones where it has SSE2.
std::vector<StoreCandidate> storeCandidates();
std::vector<LoadCandidate> loadCandidates();
std::vector<CopyCandidate> copyCandidates();

}  // namespace limits

#endif
