// Running one dimension proposal on a block and reading what it did.
#ifndef QUARVELMONDE_TESTS_DIMENSIONS_FIXTURE_H
#define QUARVELMONDE_TESTS_DIMENSIONS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "standin/host_side/host_block.h"

namespace testing_support {

// A proposal over `dims`, with width their product (as a host computes it).
inline DimensionInfo proposalOf(const std::vector<int32_t>& dims) { return standin::descriptorOf(dims); }

using Dims = std::vector<int32_t>;
inline const Dims UNKNOWN = {};
inline const Dims NOTHING_SET = {};

// The host's calls after one proposal: the acceptance first, then either no
// setter (the other port as it was) or exactly one, last, with `expectedSet`.
inline void expectAcceptanceThenSetter(const standin::HostBlock& block, standin::HostCallbackCall::Kind acceptance,
                                       standin::HostCallbackCall::Kind setter, const Dims& otherBefore,
                                       const Dims& otherAfter, const Dims& expectedSet) {
    ASSERT_GE(block.calls.size(), 1u);
    EXPECT_EQ(block.calls[0].kind, acceptance) << "acceptance comes first";
    if (expectedSet.empty()) {
        EXPECT_EQ(block.calls.size(), 1u) << "no setter";
        EXPECT_EQ(otherAfter, otherBefore) << "the other port is left as it was";
        return;
    }
    ASSERT_EQ(block.calls.size(), 2u) << "one setter, last";
    const standin::HostCallbackCall& set = block.calls[1];
    EXPECT_EQ(set.kind, setter);
    EXPECT_EQ(set.port, 0);
    EXPECT_EQ(set.dims, expectedSet);
    EXPECT_EQ(set.numDims, static_cast<int>(expectedSet.size()));
    int64_t width = 1;
    for (int32_t d : expectedSet) width *= d;
    EXPECT_EQ(set.width, width);
    EXPECT_EQ(otherAfter, expectedSet);
}

}  // namespace testing_support

#endif
