// A record without port entries, on either side or both: every method that
// reads through them returns without doing so and stores no message. Run by
// calling the method and through the module file.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"
#include "tests/method_call.h"

namespace {

using standin::HostBlock;
using testing_support::Dims;
using testing_support::Path;

// Which of the record's two port pointers the test sets to null before the call. BOTH counts as
// missing on either side, so the fixture tests for the opposite side alone rather than for
// equality.
enum class Missing { INPUT_ENTRIES, OUTPUT_ENTRIES, BOTH };

struct MissingCase {
    const char* name;
    Missing missing;
};

enum class Method { DECLARE_SIZES, INPUT_DIMENSIONS, OUTPUT_DIMENSIONS, OUTPUTS };

struct MethodCase {
    const char* name;
    Method method;
};

// A registrar that accepts the count and supplies no entries.
int acceptWithoutEntries(void*, int) { return 1; }

// Crosses a method, a choice of missing entries and a call path. The members unpack the tuple
// once, so the test body reads names instead of tuple positions.
class MissingPorts : public ::testing::TestWithParam<std::tuple<MethodCase, MissingCase, Path>> {
protected:
    const MethodCase& method = std::get<0>(GetParam());
    const Missing missing = std::get<1>(GetParam()).missing;
    const Path path = std::get<2>(GetParam());

    // True for INPUT_ENTRIES and BOTH: only OUTPUT_ENTRIES leaves the input side in place.
    bool inputMissing() const { return missing != Missing::OUTPUT_ENTRIES; }
    bool outputMissing() const { return missing != Missing::INPUT_ENTRIES; }
};

TEST_P(MissingPorts, ReadNothingThroughThemAndStoreNoMessage) {
    auto block = testing_support::negotiatingBlock(4, testing_support::BITS_IN, path);
    BlockRecord* r = block->record();
    // Signals that would give real work if the entries were there: 8 bits at 4 per integer make 2
    // integers. Neither can be negative, so a first output element still at -1.0 shows that
    // nothing was written.
    block->setInputFrame(testing_support::FRAME_BASED);
    block->setInputSignal({1, 0, 1, 1, 0, 1, 1, 0});
    block->allocateOutputSignal(2, -1.0);
    // Kept so that the entries can be put back after the call, before the output signal is
    // checked.
    InputPortEntry* const inputs = r->inputPorts;
    OutputPortEntry* const outputs = r->outputPorts;
    if (inputMissing()) r->inputPorts = nullptr;
    if (outputMissing()) r->outputPorts = nullptr;
    // Declaring sizes registers the port counts, and a registrar that supplied entries there would
    // undo the null pointers set above.
    if (inputMissing()) r->regInputPortCount = acceptWithoutEntries;
    if (outputMissing()) r->regOutputPortCount = acceptWithoutEntries;

    // A shape that fits either side in frame-based mode, so no message can be blamed on it: as an
    // input, 8 rows imply 2 output rows; as an output, 8 rows imply 8 * 4 = 32 input rows.
    const Dims column = {8, 1};
    const DimensionInfo proposal = testing_support::proposalOf(column);
    switch (method.method) {
        case Method::DECLARE_SIZES:
            if (path == Path::BLOCK_FUNCTION) {
                mdlDeclareSizes(r);
            } else {
                // Through the module file, sizes are declared by the registration call, which
                // needs an array to fill, not by a method flag.
                standin::HostArray sizes;
                EXPECT_FALSE(standin::registerBlock(testing_support::moduleEntry(), r, &sizes).raised);
            }
            break;
        case Method::INPUT_DIMENSIONS:
            testing_support::propose(*block, path, FLAG_INPUT_PORT_DIMENSION_INFO, 0, proposal);
            break;
        case Method::OUTPUT_DIMENSIONS:
            testing_support::propose(*block, path, FLAG_OUTPUT_PORT_DIMENSION_INFO, 0, proposal);
            break;
        case Method::OUTPUTS:
            if (path == Path::BLOCK_FUNCTION) {
                mdlComputeOutputs(r, 0);
            } else {
                EXPECT_FALSE(testing_support::callMethod(r, FLAG_OUTPUTS).raised);
            }
            break;
    }
    EXPECT_EQ(testing_support::statusOf(*block), "(none)");
    // Must come before the output check below, which looks at the port's signal again.
    r->inputPorts = inputs;
    r->outputPorts = outputs;
    EXPECT_EQ(block->output().signal[0], -1.0) << "nothing written";
    // Only these two methods are given a proposal, so only they have an acceptance to count; a
    // second call would be a setter on the opposite port.
    if (method.method == Method::INPUT_DIMENSIONS || method.method == Method::OUTPUT_DIMENSIONS) {
        EXPECT_EQ(block->calls.size(), 1u) << "the acceptance, and no setter";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, MissingPorts,
                         ::testing::Combine(::testing::Values(MethodCase{"declare_sizes", Method::DECLARE_SIZES},
                                                              MethodCase{"input_dimensions", Method::INPUT_DIMENSIONS},
                                                              MethodCase{"output_dimensions",
                                                                         Method::OUTPUT_DIMENSIONS},
                                                              MethodCase{"outputs", Method::OUTPUTS}),
                                            ::testing::Values(MissingCase{"no_input_entries", Missing::INPUT_ENTRIES},
                                                              MissingCase{"no_output_entries", Missing::OUTPUT_ENTRIES},
                                                              MissingCase{"no_entries", Missing::BOTH}),
                                            testing_support::BOTH_PATHS),
                         [](const auto& info) {
                             // Joins the three parts into a unique test name, such as
                             // declare_sizes_no_input_entries followed by the path's name.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    "_" + testing_support::pathName(std::get<2>(info.param));
                         });

}  // namespace
