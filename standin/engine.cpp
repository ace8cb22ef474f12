/*
 * Drives a chain of blocks through the module's entry point, feeding each block's output to the
 * next one's input. The calls belong in one order: addBlock for each block, then negotiate, then
 * step, because step fills the source buffer that negotiate sizes and attaches to the first block.
 * Registration passes the record's address as an array, while later calls go through callMethod,
 * which puts the record itself in a left-hand slot. Failures, whether raised or left in the
 * block's error status, come back as an Outcome and stop the work at that block. sizesQuery needs
 * no Engine and no record.
 */
#include "standin/engine.h"

#include <map>
#include <sstream>

#include "standin/call_context.h"

namespace standin {

namespace {

constexpr double RECORD_VERSION_VALUE = 5200229.0;
// Zero-based, so the sizes vector must hold at least eight values before this entry can be read.
constexpr int NUM_PARAMS_EXPECTED_ENTRY = 7;
constexpr int FLAG_INPUT_DIMENSIONS = 126;
constexpr int FLAG_OUTPUT_DIMENSIONS = 127;

// Used for trace text alone; a flag outside the table is still called and shows up as "method".
const char* methodName(int flag) {
    static const std::map<int, const char*> names = {
        {0, "registration"},
        {101, "mdlDeclareSampleTimes"},
        {102, "mdlInitializeConditions"},
        {104, "mdlComputeOutputs"},
        {117, "mdlStart"},
        {126, "mdlSetInputPortDimensionInfo"},
        {127, "mdlSetOutputPortDimensionInfo"},
        {131, "mdlSetDefaultPortDimensionInfo"},
    };
    const auto found = names.find(flag);
    return found == names.end() ? "method" : found->second;
}

// Messages count blocks from one: index 0 reads "block 1".
std::string blockLabel(size_t index) { return "block " + std::to_string(index + 1); }

}  // namespace

// Joins the extents with "x": {2, 3} gives "2x3" and {5} gives "5".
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

Engine::Engine(MexFunctionPointer entry, std::string functionName, std::ostream* trace)
    : entry_(entry), functionName_(std::move(functionName)), trace_(trace) {}

// Makes one method call on a registered block and folds both ways of failing into one Outcome. The
// status is not cleared here, so one that stays set is reported again after the next call.
Outcome Engine::callMethod(size_t index, int flag) {
    HostBlock& block = *blocks_[index];
    HostArray flagArray = scalar(flag);
    // The count of -1 passed below marks a method call, so the call wrapper treats neither slot as
    // a result to keep or reset; slot 1 just carries the record.
    mxArray* left[2] = {nullptr, reinterpret_cast<mxArray*>(block.record())};
    const mxArray* right[4] = {nullptr, nullptr, nullptr, flagArray.get()};
    const CallOutcome call = callMexFunction(entry_, -1, left, 4, right);
    // A raised error wins over the status. The text is copied because the status is a pointer that
    // the host does not own.
    const std::string message = call.raised ? call.message : (block.errorStatus() ? block.errorStatus() : "");
    if (trace_ != nullptr) {
        *trace_ << "simhost: trace: " << blockLabel(index) << ": " << flag << " " << methodName(flag) << ": "
                << (message.empty() ? "ok" : message) << "\n";
    }
    if (!message.empty()) return {1, "simhost: " + blockLabel(index) + ": " + message};
    return {};
}

// Registers a new block with flag 0, checks its parameter count against the sizes vector it
// returns, then lets it declare its sample times. The block is held by pointer, so its record
// keeps its address when blocks_ grows.
Outcome Engine::addBlock(std::vector<HostArray> parameters) {
    const size_t index = blocks_.size();
    const int given = static_cast<int>(parameters.size());
    blocks_.push_back(std::make_unique<HostBlock>(functionName_));
    HostBlock& block = *blocks_.back();
    block.setParameters(std::move(parameters));
    block.extraMethods();  // the host offers the table; the block fills none of it

    HostArray empty = emptyArray();
    HostArray address = recordAddressArray(block.record(), RECORD_VERSION_VALUE);
    HostArray flag = scalar(0);
    mxArray* left[1] = {nullptr};
    const mxArray* right[4] = {empty.get(), address.get(), empty.get(), flag.get()};
    const CallOutcome call = callMexFunction(entry_, 1, left, 4, right);
    // Taking ownership before looking at the outcome is sound: a finished call hands its result
    // slot to the caller, and a raised one resets the slot to null.
    HostArray sizes(left[0]);
    if (trace_ != nullptr) {
        *trace_ << "simhost: trace: " << blockLabel(index) << ": 0 registration: "
                << (call.raised ? call.message : block.errorStatus() ? block.errorStatus() : "ok") << "\n";
    }
    if (call.raised) return {1, "simhost: " + call.message};
    if (block.errorStatus() != nullptr) return {1, "simhost: " + blockLabel(index) + ": " + block.errorStatus()};
    // valuesOf gives an empty vector for a null or non-double result, so a block that returned
    // nothing ends in the "no sizes vector" error.
    const std::vector<double> vector = valuesOf(sizes.get());
    if (vector.size() <= NUM_PARAMS_EXPECTED_ENTRY) return {1, "simhost: " + blockLabel(index) + ": no sizes vector"};
    const int expected = static_cast<int>(vector[NUM_PARAMS_EXPECTED_ENTRY]);
    if (expected != given) {
        return {1, "simhost: " + blockLabel(index) + ": the block expects " + std::to_string(expected) +
                       " dialog parameters, " + std::to_string(given) + " given"};
    }
    return callMethod(index, 101);
}

// Offers dims to port 0 of a block. The block reads the offer from its record and answers through
// the dimension callbacks, which update its port entries.
Outcome Engine::propose(size_t index, int flag, const Extents& dims) {
    HostBlock& block = *blocks_[index];
    const DimensionInfo proposal = descriptorOf(dims);
    block.record()->modelInfo->callDimsInfo = &proposal;
    block.record()->sizes[SizesWord::callPortIndex] = 0;
    const Outcome outcome = callMethod(index, flag);
    // The descriptor is a local that points into dims, so the record must not keep its address
    // after the call.
    block.record()->modelInfo->callDimsInfo = nullptr;
    return outcome;
}

// Settles dimensions forward from the source, backward from the sink, then by default for what is
// left; after that it connects the signals and starts the blocks. Signals come after dimensions
// because their sizes depend on the settled widths.
Outcome Engine::negotiate(int sourceFrame, const std::optional<Extents>& sourceDims,
                          const std::optional<Extents>& sinkDims) {
    for (auto& block : blocks_) block->setInputFrame(sourceFrame);

    if (sourceDims) {
        Extents proposal = *sourceDims;
        for (size_t k = 0; k < blocks_.size(); ++k) {
            if (Outcome o = propose(k, FLAG_INPUT_DIMENSIONS, proposal); !o.ok()) return o;
            if (blocks_[k]->output().width == -1) break;  // nothing to hand on
            // What this block settled for its output is the next block's input proposal.
            proposal = blocks_[k]->outputDims();
        }
    }
    if (sinkDims) {
        Extents proposal = *sinkDims;
        // After a forward pass only the last block meets the sink's dimensions.
        const size_t last = blocks_.size() - 1;
        // With both ends given, the backward pass asks just the last block; with a sink alone it
        // walks the whole chain.
        const size_t first = sourceDims ? last : 0;
        // The decrement sits in the test because k is unsigned: with three blocks and first at 0,
        // k takes 2, 1, 0 and stops without wrapping.
        for (size_t k = last + 1; k-- > first;) {
            if (Outcome o = propose(k, FLAG_OUTPUT_DIMENSIONS, proposal); !o.ok()) return o;
            if (blocks_[k]->input().width == -1) break;
            proposal = blocks_[k]->inputDims();
        }
    }
    // A width of -1 on either side means the passes above left that port open, so the block is
    // asked to choose defaults.
    for (size_t k = 0; k < blocks_.size(); ++k) {
        HostBlock& block = *blocks_[k];
        if (block.input().width == -1 || block.output().width == -1) {
            if (Outcome o = callMethod(k, 131); !o.ok()) return o;
        }
    }
    for (size_t k = 0; k < blocks_.size(); ++k) {
        HostBlock& block = *blocks_[k];
        block.allocateOutputBuffer();
        if (k == 0) {
            // An open or empty input width gives an empty buffer, and the block then gets a null
            // signal.
            sourceBuffer_.assign(static_cast<size_t>(block.input().width > 0 ? block.input().width : 0), 0.0);
            block.attachInput(sourceBuffer_.empty() ? nullptr : sourceBuffer_.data());
        } else {
            HostBlock& before = *blocks_[k - 1];
            // Neighbours share one buffer, so an output of 4 feeding an input of 3 is refused
            // here.
            if (before.output().width != block.input().width) {
                return {1, "simhost: " + blockLabel(k) + ": input width " + std::to_string(block.input().width) +
                               " differs from the output width " + std::to_string(before.output().width) +
                               " of " + blockLabel(k - 1)};
            }
            block.attachInput(before.outputSignal().empty() ? nullptr : before.outputSignal().data());
        }
    }
    // Starts after the whole chain is connected; each block gets 102 and then 117 before the next
    // block's turn.
    for (size_t k = 0; k < blocks_.size(); ++k) {
        if (Outcome o = callMethod(k, 102); !o.ok()) return o;
        if (Outcome o = callMethod(k, 117); !o.ok()) return o;
    }
    return {};
}

int Engine::inputWidth() const { return blocks_.empty() ? 0 : blocks_.front()->input().width; }

// One line per block, such as "block 1: in 2x3 frame, out 6".
std::vector<std::string> Engine::describe() const {
    std::vector<std::string> lines;
    for (size_t k = 0; k < blocks_.size(); ++k) {
        const HostBlock& block = *blocks_[k];
        lines.push_back(blockLabel(k) + ": in " + formatExtents(block.inputDims()) + " " +
                        frameName(block.inputFrame()) + ", out " + formatExtents(block.outputDims()));
    }
    return lines;
}

// Runs one pass over the chain. Chain order matters, since each block reads what the one before it
// has just written. On failure, output is left untouched.
Outcome Engine::step(const std::vector<double>& input, std::vector<double>* output) {
    // A wrong input count returns 2, which sets it apart from the 1 used for block failures.
    if (input.size() != sourceBuffer_.size()) {
        return {2, "simhost: expected " + std::to_string(sourceBuffer_.size()) + " input values, got " +
                       std::to_string(input.size())};
    }
    // Copies in place: assigning a new vector could move the storage that the first block's port
    // points to.
    std::copy(input.begin(), input.end(), sourceBuffer_.begin());
    for (size_t k = 0; k < blocks_.size(); ++k) {
        if (Outcome o = callMethod(k, 104); !o.ok()) return o;
    }
    *output = blocks_.back()->outputSignal();
    return {};
}

// Asks for the sizes vector without a record: the dialog parameters follow the four fixed
// arguments, so two parameters make six. On error, vector is left unchanged.
Outcome sizesQuery(MexFunctionPointer entry, std::vector<HostArray> parameters, std::vector<double>* vector) {
    HostArray empty = emptyArray();
    HostArray flag = scalar(0);
    std::vector<const mxArray*> right = {empty.get(), empty.get(), empty.get(), flag.get()};
    for (const HostArray& p : parameters) right.push_back(p.get());
    mxArray* left[1] = {nullptr};
    const CallOutcome call = callMexFunction(entry, 1, left, static_cast<int>(right.size()), right.data());
    HostArray result(left[0]);
    if (call.raised) return {1, "simhost: " + call.message};
    *vector = valuesOf(result.get());
    return {};
}

}  // namespace standin
