// Running one dimension proposal on a block, by either of the two ways a
// proposal reaches the block, and reading what it did.
#ifndef QUARVELMONDE_TESTS_DIMENSIONS_FIXTURE_H
#define QUARVELMONDE_TESTS_DIMENSIONS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block/quarvelmonde.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"
#include "tests/block_fixture.h"
#include "tests/module_file.h"

namespace testing_support {

using Dims = std::vector<int32_t>;
inline const Dims UNKNOWN = {};
inline const Dims NOTHING_SET = {};

// The proposal's own width member: by default the product of its extents, as
// a host computes it; a case may give another to tell it from the port's.
inline constexpr int32_t WIDTH_OF_EXTENTS = INT32_MIN;

inline DimensionInfo proposalOf(const Dims& dims, int32_t width = WIDTH_OF_EXTENTS) {
    DimensionInfo info = standin::descriptorOf(dims);
    if (width != WIDTH_OF_EXTENTS) info.width = width;
    return info;
}

// How a proposal reaches the block: its method called directly, or the way a
// host does it, through the built module file's mexFunction with the flag,
// the proposal in the model information and the port index in the record,
// after the module's own registration has filled the slots.
enum class Path { BLOCK_FUNCTION, MODULE_FILE };

inline std::string pathName(Path path) { return path == Path::BLOCK_FUNCTION ? "block_function" : "module_file"; }

inline std::unique_ptr<standin::HostBlock> negotiatingBlock(int numBits, int inputType, Path path) {
    auto block = blockWith(numBits, inputType);
    if (path == Path::MODULE_FILE) {
        standin::HostArray sizes;
        const standin::CallOutcome outcome = standin::registerBlock(moduleEntry(), block->record(), &sizes);
        EXPECT_FALSE(outcome.raised) << outcome.message;
        EXPECT_EQ(block->errorStatus(), nullptr) << "registration";
        block->calls.clear();
    }
    return block;
}

inline void propose(standin::HostBlock& block, Path path, MethodFlag flag, int port, const DimensionInfo& proposal) {
    BlockRecord* r = block.record();
    if (path == Path::BLOCK_FUNCTION) {
        if (flag == FLAG_INPUT_PORT_DIMENSION_INFO) {
            mdlSetInputPortDimensionInfo(r, port, &proposal);
        } else {
            mdlSetOutputPortDimensionInfo(r, port, &proposal);
        }
        return;
    }
    r->modelInfo->callDimsInfo = &proposal;
    r->sizes[SizesWord::callPortIndex] = port;
    const standin::CallOutcome outcome = standin::callMethod(moduleEntry(), r, flag);
    r->modelInfo->callDimsInfo = nullptr;
    EXPECT_FALSE(outcome.raised) << outcome.message;
}

// One port connected by each non-zero value a host may use, the other not.
struct Connection {
    int32_t input;
    int32_t output;
};
// One port connected by some non-zero value, the other not.
inline const Connection ONE_PORT_CONNECTED[] = {{1, 0}, {0, 1}, {2, 0}, {0, 2}, {-1, 0}, {0, -1}};

inline const auto BOTH_PATHS = ::testing::Values(Path::BLOCK_FUNCTION, Path::MODULE_FILE);

// "<case>_<path>" for a table of cases run on both paths.
template <typename Case>
std::string caseOnPathName(const ::testing::TestParamInfo<std::tuple<Case, Path>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + pathName(std::get<1>(info.param));
}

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
