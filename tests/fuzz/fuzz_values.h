// Values and host arrays drawn from fuzzer input, for both fuzz targets.
#ifndef QUARVELMONDE_TESTS_FUZZ_FUZZ_VALUES_H
#define QUARVELMONDE_TESTS_FUZZ_FUZZ_VALUES_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "standin/host_side/arrays.h"

namespace fuzzing {

// Special values first (NaN, infinities, -0.0, huge numbers, the protocol's
// constants), else any bit pattern.
inline double fuzzDouble(FuzzedDataProvider& data) {
    // Several entries sit at the edges of integer conversions: 2147483648.0 is one past INT32_MAX,
    // and 4294967397.0 is 2^32 + 101, which would pass for 101 if cut to 32 bits.
    static const double SPECIAL[] = {0.0, -0.0, 1.0, 2.0, 3.0, 8.0, 31.0, 32.0, -1.0, 0.5, 2.5, 101.9, -0.5,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), 1e300, -1e300, 2147483647.0,
                                     2147483648.0, 4294967296.0, 4294967397.0, 9223372036854775808.0,
                                     -9223372036854775808.0, 5200229.0, 1e-310};
    // The range includes its upper end, so pick can be one past the last index; that value selects
    // the raw bit pattern below. Once the input is used up, the provider returns the lower end,
    // giving 0.0.
    const size_t pick = data.ConsumeIntegralInRange<size_t>(0, sizeof SPECIAL / sizeof SPECIAL[0]);
    if (pick < sizeof SPECIAL / sizeof SPECIAL[0]) return SPECIAL[pick];
    const uint64_t bits = data.ConsumeIntegral<uint64_t>();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Draws a dimension or width the same way as fuzzDouble: small and negative extents and ones near
// the int32 limits first, else any int32. Products of two such extents may not fit in an int32, as
// with 1 << 30 and 4.
inline int32_t fuzzExtent(FuzzedDataProvider& data) {
    static const int32_t SPECIAL[] = {-1, 0, 1, 2, 3, 4, 5, 8, 31, 62, 64, -2, 1 << 30, INT32_MAX, INT32_MIN};
    const size_t pick = data.ConsumeIntegralInRange<size_t>(0, sizeof SPECIAL / sizeof SPECIAL[0]);
    if (pick < sizeof SPECIAL / sizeof SPECIAL[0]) return SPECIAL[pick];
    return data.ConsumeIntegral<int32_t>();
}

// Any array the stand-in host can make: storage class, shape, complexity,
// sparsity and values all from the input.
inline standin::HostArray fuzzArray(FuzzedDataProvider& data) {
    // Kinds 0 to 2 are double arrays, with 1 and 2 each setting one of the two creation flags; 3
    // is int32 and 4 is char, both with neither flag. No array therefore has both flags set.
    const int kind = data.ConsumeIntegralInRange(0, 4);
    // Either extent may be 0, which makes count 0 and leaves an empty array that the loops below
    // do not touch.
    const size_t rows = data.ConsumeIntegralInRange<size_t>(0, 3);
    const size_t cols = data.ConsumeIntegralInRange<size_t>(0, 3);
    const StandinClass storage = kind == 3 ? STANDIN_CLASS_INT32 : kind == 4 ? STANDIN_CLASS_CHAR : STANDIN_CLASS_DOUBLE;
    standin::HostArray array(standinCreateArray(storage, rows, cols, kind == 1, kind == 2));
    const size_t count = rows * cols;
    if (storage == STANDIN_CLASS_DOUBLE) {
        double* real = mxGetPr(array.get());
        for (size_t i = 0; i < count; ++i) real[i] = fuzzDouble(data);
        // The second part is filled only when the array has one, so arrays without it consume no
        // input here.
        if (double* imag = standinImagData(array.get())) {
            for (size_t i = 0; i < count; ++i) imag[i] = fuzzDouble(data);
        }
    } else if (storage == STANDIN_CLASS_INT32) {
        auto* values = static_cast<int32_t*>(standinData(array.get()));
        for (size_t i = 0; i < count; ++i) values[i] = data.ConsumeIntegral<int32_t>();
    } else {
        // Characters are written as 16-bit units, and any value is allowed.
        auto* values = static_cast<uint16_t*>(standinData(array.get()));
        for (size_t i = 0; i < count; ++i) values[i] = data.ConsumeIntegral<uint16_t>();
    }
    return array;
}

}  // namespace fuzzing

#endif
