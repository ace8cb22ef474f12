// A block instance on the stand-in host with its two dialog parameters.
#ifndef QUARVELMONDE_TESTS_BLOCK_FIXTURE_H
#define QUARVELMONDE_TESTS_BLOCK_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "block/quarvelmonde.h"
#include "standin/host_side/host_block.h"

namespace testing_support {

// Short names for the rows of test tables.
inline constexpr int BITS_IN = INPUT_TYPE_BITS;
inline constexpr int INTEGERS_IN = INPUT_TYPE_INTEGERS;
inline constexpr int SAMPLE_BASED = FRAME_SAMPLE_BASED;
inline constexpr int FRAME_BASED = FRAME_FRAME_BASED;
inline constexpr int INHERITED = FRAME_INHERITED;

inline std::unique_ptr<standin::HostBlock> blockWith(double numBits, double inputType) {
    auto block = std::make_unique<standin::HostBlock>();
    std::vector<standin::HostArray> params;
    params.push_back(standin::scalar(numBits));
    params.push_back(standin::scalar(inputType));
    block->setParameters(std::move(params));
    block->ensurePorts();
    return block;
}

inline std::string statusOf(const standin::HostBlock& block) {
    return block.errorStatus() == nullptr ? std::string("(none)") : std::string(block.errorStatus());
}

}  // namespace testing_support

#endif
