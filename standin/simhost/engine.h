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
#include <ostream>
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

// The end of one stage: ok, or the exit status and the line to show.
struct Outcome {
    int exitStatus = 0;
    std::string message;
    bool ok() const { return exitStatus == 0; }
};

class Engine {
public:
    // `trace`, when not null, receives one line per call into the module.
    Engine(MexFunctionPointer entry, std::string functionName, std::ostream* trace);

    // Registration (record-address form), the parameter count, sample times.
    Outcome addBlock(std::vector<HostArray> parameters);
    // Settles every port: forward from the source, backward from the sink,
    // or forward and then the sink's dimensions; then the host's default
    // call for a port still unknown, and the start calls.
    Outcome negotiate(int sourceFrame, const std::optional<Extents>& sourceDims,
                      const std::optional<Extents>& sinkDims);

    size_t blockCount() const { return blocks_.size(); }
    int inputWidth() const;  // of the first block
    // "block K: in D F, out D" for each block.
    std::vector<std::string> describe() const;
    // One output step for each block in chain order, from `count` input
    // values; on success output() holds the last block's output values.
    Outcome step(const double* input, size_t count);
    const std::vector<double>& output() const { return blocks_.back()->outputSignal(); }

private:
    Outcome callMethod(size_t index, MethodFlag flag);
    // True when the call went well and there is nothing to trace.
    bool callQuietly(size_t index, MethodFlag flag) {
        BlockRecord* record = blocks_[index]->record();
        lastRaised_ = !caller_.tryCall(record, flag);
        return !lastRaised_ && record->root->errorStatus == nullptr && trace_ == nullptr;
    }
    Outcome report(size_t index, MethodFlag flag);
    // Proposes dimensions to one port of a block.
    Outcome propose(size_t index, MethodFlag flag, const Extents& dims);

    MexFunctionPointer entry_;
    MethodCaller caller_;
    std::string functionName_;
    std::ostream* trace_;
    std::vector<std::unique_ptr<HostBlock>> blocks_;
    std::vector<double> sourceBuffer_;
    bool lastRaised_ = false;
};

// The sizes vector of a plain-form direct call with these dialog values.
// Raised errors come back in the outcome (exit status 1).
Outcome sizesVector(MexFunctionPointer entry, std::vector<HostArray> parameters, std::vector<double>* vector);

}  // namespace standin

#endif
