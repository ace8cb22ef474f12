/*
 * Drives a chain of blocks through one module entry point and turns what each call leaves behind
 * into a StageResult. A block is registered by addBlock, then negotiate settles the port
 * dimensions, wires each input to the output before it and starts the blocks, and step runs one
 * output call per block. These stages belong in that order, because step relies on the buffers and
 * pointers negotiate sets up. Method calls go through callQuietly, whose lastRaised_ flag report
 * reads to build the trace line and the message. A stage ends at its first failure.
 */
#include "standin/simhost/engine.h"

namespace standin {

namespace {

// The methods the engine calls, as the trace names them.
const char* methodName(MethodFlag flag) {
    switch (flag) {
        case FLAG_SAMPLE_TIMES: return "mdlDeclareSampleTimes";
        case FLAG_INITIALIZE_CONDITIONS: return "mdlInitializeConditions";
        case FLAG_OUTPUTS: return "mdlComputeOutputs";
        case FLAG_START: return "mdlStart";
        case FLAG_INPUT_PORT_DIMENSION_INFO: return "mdlSetInputPortDimensionInfo";
        case FLAG_OUTPUT_PORT_DIMENSION_INFO: return "mdlSetOutputPortDimensionInfo";
        case FLAG_DEFAULT_PORT_DIMENSION_INFO: return "mdlSetDefaultPortDimensionInfo";
        default: return "method";
    }
}

// Labels count from one while indexes count from zero, so index 0 is "block 1".
std::string blockLabel(size_t index) { return "block " + std::to_string(index + 1); }

}  // namespace

// Joins the extents with "x": {2, 3} gives "2x3", {6} gives "6", and an empty list, meaning not
// settled, gives "unknown".
std::string formatExtents(const Extents& extents) {
    if (extents.empty()) return "unknown";
    std::string text;
    for (size_t i = 0; i < extents.size(); ++i) text += (i ? "x" : "") + std::to_string(extents[i]);
    return text;
}

const char* frameName(int frame) {
    switch (frame) {
        case FRAME_SAMPLE_BASED: return "sample";
        case FRAME_FRAME_BASED: return "frame";
        default: return "inherited";
    }
}

Engine::Engine(MexFunctionPointer entry, std::string functionName, TraceLine trace)
    : entry_(entry), caller_(entry), functionName_(std::move(functionName)), trace_(std::move(trace)) {}

StageResult Engine::callBlock(size_t index, MethodFlag flag) {
    // The quick path builds no strings. It is also refused when a trace is set, so reaching report
    // does not by itself mean failure.
    if (callQuietly(index, flag)) return {};
    return report(index, flag);
}

// The trace line of the call just made, and its failure if it failed.
StageResult Engine::report(size_t index, MethodFlag flag) {
    const HostBlock& block = *blocks_[index];
    // lastRaised_ describes the latest callQuietly only, so report has to run before another call
    // is made. A raised error takes precedence over a status the block stored.
    const std::string message =
        lastRaised_ ? caller_.raisedMessage() : (block.errorStatus() ? block.errorStatus() : "");
    if (trace_) {
        trace_("trace: " + blockLabel(index) + ": " + std::to_string(static_cast<int>(flag)) + " " + methodName(flag) +
               ": " + (message.empty() ? "ok" : message));
    }
    if (!message.empty()) return {Failure::MESSAGE, blockLabel(index) + ": " + message};
    return {};
}

StageResult Engine::addBlock(std::vector<HostArray> parameters) {
    const size_t index = blocks_.size();
    // Counted before the vector is moved from below.
    const int given = static_cast<int>(parameters.size());
    blocks_.push_back(std::make_unique<HostBlock>(functionName_));
    HostBlock& block = *blocks_.back();
    block.setParameters(std::move(parameters));
    block.extraMethods();  // the host offers the table; the block fills none of it

    HostArray sizes;
    // Registration bypasses caller_, so its outcome is in call rather than lastRaised_, and it is
    // traced here instead of in report.
    const CallOutcome call = registerBlock(entry_, block.record(), &sizes);
    if (trace_) {
        trace_("trace: " + blockLabel(index) + ": " + std::to_string(DIRECT_SIZES_FLAG) + " registration: " +
               (call.raised ? call.message : block.errorStatus() ? block.errorStatus() : "ok"));
    }
    if (call.raised) return {Failure::MESSAGE, call.message};
    if (block.errorStatus() != nullptr) return {Failure::MESSAGE, blockLabel(index) + ": " + block.errorStatus()};
    const std::vector<double> vector = valuesOf(sizes.get());
    // The index itself must lie inside the vector, hence <= and not <.
    if (vector.size() <= SizesWord::numParamsExpected) {
        return {Failure::MESSAGE, blockLabel(index) + ": no sizes vector"};
    }
    const int expected = static_cast<int>(vector[SizesWord::numParamsExpected]);
    if (expected != given) {
        return {Failure::MESSAGE, blockLabel(index) + ": the block expects " + std::to_string(expected) +
                                      " dialog parameters, " + std::to_string(given) + " given"};
    }
    return callBlock(index, FLAG_SAMPLE_TIMES);
}

StageResult Engine::propose(size_t index, MethodFlag flag, const Extents& dims) {
    HostBlock& block = *blocks_[index];
    const DimensionInfo proposal = descriptorOf(dims);
    // The record points at a local here. The pointer is cleared after the call, whether it failed
    // or not, so that it never outlives the proposal.
    block.record()->modelInfo->callDimsInfo = &proposal;
    block.record()->sizes[SizesWord::callPortIndex] = 0;
    const StageResult outcome = callBlock(index, flag);
    block.record()->modelInfo->callDimsInfo = nullptr;
    return outcome;
}

StageResult Engine::negotiate(int sourceFrame, const std::optional<Extents>& sourceDims,
                          const std::optional<Extents>& sinkDims) {
    for (auto& block : blocks_) block->setInputFrame(sourceFrame);

    // Forward pass: each block is offered what the one before settled on. If the source is 4 wide
    // and block 1 settles on an output of 8, block 2 is offered 8. An output still at -1 ends the
    // pass and leaves later blocks to the sink or the default call.
    if (sourceDims) {
        Extents proposal = *sourceDims;
        for (size_t k = 0; k < blocks_.size(); ++k) {
            if (StageResult o = propose(k, FLAG_INPUT_PORT_DIMENSION_INFO, proposal); !o.ok()) return o;
            if (blocks_[k]->output().width == -1) break;  // nothing to hand on
            proposal = blocks_[k]->outputDims();
        }
    }
    if (sinkDims) {
        Extents proposal = *sinkDims;
        // After a forward pass only the last block meets the sink's dimensions.
        const size_t last = blocks_.size() - 1;
        const size_t first = sourceDims ? last : 0;
        // The test compares before it decrements, so the unsigned k never wraps at zero. With
        // three blocks and no source dimensions k runs 2, 1, 0; with them first is 2 and only the
        // last block is asked.
        for (size_t k = last + 1; k-- > first;) {
            if (StageResult o = propose(k, FLAG_OUTPUT_PORT_DIMENSION_INFO, proposal); !o.ok()) return o;
            if (blocks_[k]->input().width == -1) break;
            proposal = blocks_[k]->inputDims();
        }
    }
    for (size_t k = 0; k < blocks_.size(); ++k) {
        HostBlock& block = *blocks_[k];
        if (block.input().width == -1 || block.output().width == -1) {
            if (StageResult o = callBlock(k, FLAG_DEFAULT_PORT_DIMENSION_INFO); !o.ok()) return o;
        }
    }
    // Runs in chain order, since a block's input can be pointed at its predecessor's output only
    // once that output is allocated. The first block gets a zeroed buffer of its input width, and
    // an empty signal is passed as a null pointer.
    for (size_t k = 0; k < blocks_.size(); ++k) {
        HostBlock& block = *blocks_[k];
        block.allocateOutputForItsWidth();
        if (k == 0) {
            sourceBuffer_.assign(static_cast<size_t>(block.input().width > 0 ? block.input().width : 0), 0.0);
            block.readInputFrom(sourceBuffer_.empty() ? nullptr : sourceBuffer_.data());
        } else {
            HostBlock& before = *blocks_[k - 1];
            if (before.output().width != block.input().width) {
                return {Failure::MESSAGE, blockLabel(k) + ": input width " + std::to_string(block.input().width) +
                                              " differs from the output width " +
                                              std::to_string(before.output().width) + " of " + blockLabel(k - 1)};
            }
            // Blocks share the signal without copying, so an output vector must not be resized
            // after this.
            block.readInputFrom(before.outputSignal().empty() ? nullptr : before.outputSignal().data());
        }
    }
    // Starts nothing until the whole chain is wired and its widths agree.
    for (size_t k = 0; k < blocks_.size(); ++k) {
        if (StageResult o = callBlock(k, FLAG_INITIALIZE_CONDITIONS); !o.ok()) return o;
        if (StageResult o = callBlock(k, FLAG_START); !o.ok()) return o;
    }
    return {};
}

int Engine::inputWidth() const { return blocks_.empty() ? 0 : blocks_.front()->input().width; }

std::vector<std::string> Engine::describe() const {
    std::vector<std::string> lines;
    for (size_t k = 0; k < blocks_.size(); ++k) {
        const HostBlock& block = *blocks_[k];
        lines.push_back(blockLabel(k) + ": in " + formatExtents(block.inputDims()) + " " +
                        frameName(block.inputFrame()) + ", out " + formatExtents(block.outputDims()));
    }
    return lines;
}

StageResult Engine::step(const double* input, size_t count) {
    // negotiate gave sourceBuffer_ the first block's input width, so its size is the count
    // expected here.
    if (count != sourceBuffer_.size()) {
        return {Failure::BAD_INPUT,
                "expected " + std::to_string(sourceBuffer_.size()) + " input values, got " + std::to_string(count)};
    }
    // The source's values are read where they are: the first block's input
    // points at them for this step.
    blocks_.front()->readInputFrom(count != 0 ? input : nullptr);
    // Chain order matters: each block reads what its predecessor wrote in this same step. With a
    // trace set, report also runs for calls that went well, and the loop goes on.
    for (size_t k = 0; k < blocks_.size(); ++k) {
        if (callQuietly(k, FLAG_OUTPUTS)) continue;
        if (StageResult o = report(k, FLAG_OUTPUTS); !o.ok()) return o;
    }
    return {};
}

StageResult sizesVector(MexFunctionPointer entry, std::vector<HostArray> parameters, std::vector<double>* vector) {
    // The handles only borrow from parameters, which stays alive until the return. On a raised
    // error *vector is left as it was.
    std::vector<const mxArray*> handles;
    for (const HostArray& p : parameters) handles.push_back(p.get());
    HostArray result;
    const CallOutcome call = sizesQuery(entry, handles, &result);
    if (call.raised) return {Failure::MESSAGE, call.message};
    *vector = valuesOf(result.get());
    return {};
}

}  // namespace standin
