// The four dimension setters: the descriptor each builds, and the host's
// answer passed back (1 without a host operation). Calls the setters directly
// (the static library): the module does not export them.
#include <gtest/gtest.h>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"

namespace {

using standin::HostCallbackCall;
using testing_support::Dims;

enum class Side { INPUT, OUTPUT };
enum class Shape { VECTOR, MATRIX };

// Each case pairs the setter's arguments with the descriptor expected at the host. A matrix's
// width is the product of its extents, 3 by 4 giving 12 with dims {3, 4}. Once either extent is -1
// the width is -1 too, while the known extent stays in dims, as in {3, -1}.
struct SetterCase {
    const char* name;
    Side side;
    Shape shape;
    int rows, cols;  // a vector's width is `rows`; `cols` is then unused
    int expectedWidth;
    Dims expectedDims;
};

// Port 0 is used throughout, so the cases cover the descriptors and not the range of port numbers.
int callSetter(const SetterCase& c, BlockRecord* record) {
    if (c.side == Side::INPUT) {
        return c.shape == Shape::MATRIX ? setInputPortMatrixDims(record, 0, c.rows, c.cols)
                                        : setInputPortVectorDims(record, 0, c.rows);
    }
    return c.shape == Shape::MATRIX ? setOutputPortMatrixDims(record, 0, c.rows, c.cols)
                                    : setOutputPortVectorDims(record, 0, c.rows);
}

class DimensionSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(DimensionSetters, BuildTheDescriptorAndReturnTheHostAnswer) {
    const SetterCase& c = GetParam();
    auto block = testing_support::blockWith(4, testing_support::BITS_IN);
    // 5 is neither 0 nor 1, so a setter that turned the host's answer into a plain yes or no would
    // fail here.
    block->acceptAnswer = 5;
    EXPECT_EQ(callSetter(c, block->record()), 5);
    ASSERT_EQ(block->calls.size(), 1u);
    EXPECT_EQ(block->calls[0].kind,
              c.side == Side::INPUT ? HostCallbackCall::SET_INPUT_DIMS : HostCallbackCall::SET_OUTPUT_DIMS);
    EXPECT_EQ(block->calls[0].port, 0);
    EXPECT_EQ(block->calls[0].width, c.expectedWidth);
    EXPECT_EQ(block->calls[0].numDims, static_cast<int>(c.expectedDims.size()));
    EXPECT_EQ(block->calls[0].dims, c.expectedDims);

    // Both refusals are set so the same step serves input and output cases. The refused call still
    // reaches the host and is recorded as the second one.
    block->refuseInputDims = block->refuseOutputDims = true;
    EXPECT_EQ(callSetter(c, block->record()), 0);
    // The refusals stay in force, yet the answer becomes 1, because with no callback to ask the
    // setter answers by itself. The call count staying at 2 confirms that the host was not
    // reached.
    block->setDimensionCallbacks(standin::HostBlock::DimensionCallbacks::ABSENT);
    EXPECT_EQ(callSetter(c, block->record()), 1);
    EXPECT_EQ(block->calls.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, DimensionSetters,
    ::testing::Values(SetterCase{"output_vector", Side::OUTPUT, Shape::VECTOR, 12, 0, 12, {12}},
                      SetterCase{"output_vector_unknown", Side::OUTPUT, Shape::VECTOR, -1, 0, -1, {-1}},
                      SetterCase{"output_matrix", Side::OUTPUT, Shape::MATRIX, 3, 4, 12, {3, 4}},
                      SetterCase{"output_matrix_rows_unknown", Side::OUTPUT, Shape::MATRIX, -1, 4, -1, {-1, 4}},
                      SetterCase{"output_matrix_cols_unknown", Side::OUTPUT, Shape::MATRIX, 3, -1, -1, {3, -1}},
                      SetterCase{"input_vector", Side::INPUT, Shape::VECTOR, 5, 0, 5, {5}},
                      SetterCase{"input_matrix", Side::INPUT, Shape::MATRIX, 8, 1, 8, {8, 1}},
                      SetterCase{"input_matrix_rows_unknown", Side::INPUT, Shape::MATRIX, -1, 1, -1, {-1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DimensionSetters, AMatrixBeyondInt32FailsWithoutCallingTheHost) {
    for (Side side : {Side::INPUT, Side::OUTPUT}) {
        auto block = testing_support::blockWith(4, testing_support::BITS_IN);
        // The product is -4294967296, minus two to the 32, whose low 32 bits are all zero.
        // Multiplied in 32 bits it could pass for a width of 0, so this pair shows whether the
        // range is checked on the wider product. The answer 0 comes from the setter itself, since
        // no host call is recorded.
        EXPECT_EQ(callSetter({"overflow", side, Shape::MATRIX, -65536, 65536, 0, {}}, block->record()), 0);
        EXPECT_EQ(testing_support::statusOf(*block), "Port width propagation failed.");
        EXPECT_TRUE(block->calls.empty());
    }
}

}  // namespace
