// Running one dimension proposal on a block and reading what it did.
#ifndef QUARVELMONDE_TESTS_DIMENSIONS_FIXTURE_H
#define QUARVELMONDE_TESTS_DIMENSIONS_FIXTURE_H

#include <cstdint>
#include <vector>

#include "standin/host_block.h"

namespace testing_support {

// A descriptor over `dims`, with width their product (as a host computes it).
inline DimensionInfo proposalOf(const std::vector<int32_t>& dims) {
    DimensionInfo info = DYNAMIC_DIMS;
    int64_t width = 1;
    for (int32_t d : dims) width *= d;
    info.width = static_cast<int32_t>(width);
    info.numDims = static_cast<int32_t>(dims.size());
    info.dims = dims.data();
    return info;
}

using Dims = std::vector<int32_t>;
inline const Dims UNKNOWN = {};
inline const Dims NOTHING_SET = {};

}  // namespace testing_support

#endif
