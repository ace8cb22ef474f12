// Many block instances on many threads at once, each with its own record and
// parameters, mixing registration, dimension calls and output steps; every
// output is checked. Run under the tsan preset for data races. Reaches the
// module through the built module file.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"
#include "tests/method_call.h"

namespace {

// Runs one block instance per thread and counts disagreements instead of asserting on the spot.
// Every 250th round, starting with round 0, registers the block again and settles its dimensions,
// so this precedes the first output step. Every round then draws random input, works out the
// expected output by its own shifts, runs the step and compares. The counts meet in one atomic
// total, read after all joins.
constexpr int THREADS = 16;
constexpr int ROUNDS = 2000;
constexpr int FRAME_ROWS = 4;

// Registers, negotiates a frame-based column and checks each step; returns
// the number of mismatches seen.
int runInstance(int index) {
    // Indexes 0 to 15 give 1 to 16 bits. Even indexes take integers in, odd ones bits in, so index
    // 2 is N = 3 with integers in.
    const int numBits = 1 + index % 31;
    const int inputType = index % 2 == 0 ? 2 : 1;
    auto block = testing_support::blockWith(numBits, inputType);
    std::mt19937 random(1000 + index);
    int mismatches = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        if (round % 250 == 0) {
            standin::HostArray sizes;
            const standin::CallOutcome outcome = standin::registerBlock(testing_support::moduleEntry(), block->record(), &sizes);
            if (outcome.raised || standin::valuesOf(sizes.get()).size() != SIZES_COUNT) ++mismatches;
            block->setInputFrame(FRAME_FRAME_BASED);
            const testing_support::Dims dims = {
                inputType == testing_support::INTEGERS_IN ? FRAME_ROWS : FRAME_ROWS * numBits, 1};
            const DimensionInfo proposal = testing_support::proposalOf(dims);
            block->record()->modelInfo->callDimsInfo = &proposal;
            testing_support::callMethod(block->record(), FLAG_INPUT_PORT_DIMENSION_INFO);
            testing_support::callMethod(block->record(), FLAG_SAMPLE_TIMES);
            if (block->errorStatus() != nullptr) ++mismatches;
        }
        std::vector<double> input;
        std::vector<double> expected;
        if (inputType == testing_support::INTEGERS_IN) {
            std::uniform_int_distribution<uint32_t> value(0, (1u << numBits) - 1u);
            for (int i = 0; i < FRAME_ROWS; ++i) {
                const uint32_t v = value(random);
                input.push_back(v);
                // Highest bit first: with N = 3, v = 5 pushes 1, 0, 1.
                for (int j = numBits - 1; j >= 0; --j) expected.push_back((v >> j) & 1u);
            }
        } else {
            std::uniform_int_distribution<int> bit(0, 1);
            for (int i = 0; i < FRAME_ROWS; ++i) {
                uint32_t v = 0;
                for (int j = 0; j < numBits; ++j) {
                    const int b = bit(random);
                    input.push_back(b);
                    // Earlier bits move up, so the first one read ends highest: 1, 1, 0 takes v
                    // through 1, 3, 6.
                    v = (v << 1) | static_cast<uint32_t>(b);
                }
                expected.push_back(v);
            }
        }
        block->setInputSignal(input);
        // No conversion yields -1, so an element left unwritten counts as a mismatch.
        block->allocateOutputSignal(expected.size(), -1.0);
        testing_support::callMethod(block->record(), FLAG_OUTPUTS);
        if (block->outputSignal() != expected || block->errorStatus() != nullptr) ++mismatches;
        block->settleInput({static_cast<int32_t>(input.size()), 1});
    }
    return mismatches;
}

TEST(Concurrency, InstancesOnManyThreadsConvertIndependently) {
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The loop changes t while threads start, so each takes a copy; the total is shared by
        // reference and outlives them because of the joins.
        threads.emplace_back([t, &mismatches] { mismatches += runInstance(t); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
