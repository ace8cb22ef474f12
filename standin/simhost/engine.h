// The stand-in host's engine: a linear chain of blocks driven through
// mexFunction only, in the call order of host/protocol.h (registration, sample
// times, dimension negotiation, the default call, start, output steps),
// reading each block's error status after every call.
#ifndef QUARVELMONDE_STANDIN_SIMHOST_ENGINE_H
#define QUARVELMONDE_STANDIN_SIMHOST_ENGINE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/mex_entry.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"

namespace standin {

using Extents = std::vector<int32_t>;

// "W" for one dimension, "RxC" (or more) for several.
std::string formatExtents(const Extents& extents);
const char* frameName(int frame);

// How one stage of a run ended, for the program above to report: with a
// message the block stored or the module raised (naming the block), or with
// input the chain cannot take. The message names no program.
enum class Failure { NONE, MESSAGE, BAD_INPUT };
struct StageResult {
    Failure failure = Failure::NONE;
    std::string message;
    bool ok() const { return failure == Failure::NONE; }
};

// Receives one line per call into the module ("trace: block K: ...").
using TraceLine = std::function<void(const std::string& line)>;

class Engine {
public:
    // `trace`, when set, receives one line per call into the module.
    Engine(MexFunctionPointer entry, std::string functionName, TraceLine trace = {});

    // Registration (record-address form), the parameter count, sample times.
    StageResult addBlock(std::vector<HostArray> parameters);
    // Settles every port: forward from the source, backward from the sink,
    // or forward and then the sink's dimensions; then the host's default
    // call for a port still unknown, and the start calls.
    StageResult negotiate(int sourceFrame, const std::optional<Extents>& sourceDims,
                      const std::optional<Extents>& sinkDims);

    size_t blockCount() const { return blocks_.size(); }
    int inputWidth() const;  // of the first block
    // "block K: in D F, out D" for each block.
    std::vector<std::string> describe() const;
    // One output step for each block in chain order, from `count` input
    // values; on success output() holds the last block's output values.
    StageResult step(const double* input, size_t count);
    const std::vector<double>& output() const { return blocks_.back()->outputSignal(); }

private:
    StageResult callBlock(size_t index, MethodFlag flag);
    // True when the call went well and there is nothing to trace.
    bool callQuietly(size_t index, MethodFlag flag) {
        BlockRecord* record = blocks_[index]->record();
        lastRaised_ = !caller_.tryCall(record, flag);
        return !lastRaised_ && record->root->errorStatus == nullptr && !trace_;
    }
    StageResult report(size_t index, MethodFlag flag);
    // Proposes dimensions to one port of a block.
    StageResult propose(size_t index, MethodFlag flag, const Extents& dims);

    MexFunctionPointer entry_;
    MethodCaller caller_;
    std::string functionName_;
    TraceLine trace_;
    std::vector<std::unique_ptr<HostBlock>> blocks_;
    std::vector<double> sourceBuffer_;
    bool lastRaised_ = false;
};

// The sizes vector of a plain-form direct call with these dialog values.
// Raised errors come back as Failure::MESSAGE.
StageResult sizesVector(MexFunctionPointer entry, std::vector<HostArray> parameters, std::vector<double>* vector);

}  // namespace standin

#endif
