/*
 * Implements the host's half of a block record: the storage behind its pointers and the callbacks
 * through which a block registers ports and proposes dimensions. A callback finds its HostBlock
 * again through the registrar argument or the record's hostData, logs the call, and updates the
 * port entries that the record exposes. The record holds raw pointers into this object's members,
 * so code that replaces a vector must also refresh the matching pointer. The settle, unsettle and
 * signal methods change the same entries directly, without a callback or a log entry.
 */
#include "standin/host_side/host_block.h"

#include <stdexcept>

namespace standin {

// {2, 3, 4} gives 24, and no extents give 1, the empty product. {65536, 65536} overflows and gives
// -1, the same value the ports use for an open width.
int32_t widthOf(const std::vector<int32_t>& extents) {
    int32_t width = 1;
    for (int32_t d : extents) {
        if (__builtin_mul_overflow(width, d, &width)) return -1;
    }
    return width;
}

namespace {
// Works because the constructor stores the HostBlock itself in hostData.
HostBlock& blockOf(BlockRecord* record) { return *static_cast<HostBlock*>(record->hostData); }
}  // namespace

// These two specializations let accept serve both port kinds; they must be declared before accept
// is instantiated with either entry type.
template <>
std::vector<InputPortEntry>& HostBlock::portsOf<InputPortEntry>(HostBlock& block) {
    return block.inputs_;
}
template <>
std::vector<OutputPortEntry>& HostBlock::portsOf<OutputPortEntry>(HostBlock& block) {
    return block.outputs_;
}

// Wires the record to this object's own members, which is why a HostBlock cannot be copied: the
// copy's record would still point into the first one.
HostBlock::HostBlock(std::string functionName) : functionName_(std::move(functionName)) {
    record_.functionName = functionName_.c_str();
    record_.pathName = functionName_.c_str();
    record_.root = &root_;
    record_.regInputPortCount = registerInputs;
    record_.regInputPortCountArg = this;
    record_.regOutputPortCount = registerOutputs;
    record_.regOutputPortCountArg = this;
    record_.modelInfo = &modelInfo_;
    record_.sampleTimes = sampleTimes_.data();
    record_.offsetTimes = offsetTimes_.data();
    record_.hostData = this;
    setDimensionCallbacks(DimensionCallbacks::PRESENT);
}

// Replaces the whole set. The old arrays are freed on the first line, so pointers taken from the
// earlier set are dead afterwards. A null array keeps its place as a null handle, and the count
// includes it.
void HostBlock::setParameters(std::vector<HostArray> parameters) {
    parameters_ = std::move(parameters);
    parameterHandles_.clear();
    for (const HostArray& p : parameters_) parameterHandles_.push_back(p.get());
    paramAttributes_.assign(parameters_.size(), 0u);
    record_.numParams = static_cast<int32_t>(parameters_.size());
    record_.params = parameterHandles_.empty() ? nullptr : parameterHandles_.data();
    record_.paramAttributes = paramAttributes_.empty() ? nullptr : paramAttributes_.data();
}

ExtraMethodTable& HostBlock::extraMethods() {
    record_.extraMethods = &extraMethods_;
    return extraMethods_;
}

// ABSENT leaves null function pointers in ModelInfo, as on a host that lacks these callbacks.
void HostBlock::setDimensionCallbacks(DimensionCallbacks callbacks) {
    const bool present = callbacks == DimensionCallbacks::PRESENT;
    modelInfo_.setInputPortDims = present ? acceptInputDims : nullptr;
    modelInfo_.setOutputPortDims = present ? acceptOutputDims : nullptr;
}

int HostBlock::registerInputs(void* argument, int count) {
    auto& self = *static_cast<HostBlock*>(argument);
    // Logged before the answer is decided, so refused requests also appear in calls.
    self.calls.push_back({HostCallbackCall::REGISTER_INPUTS, count, 0, 0, {}, !self.refuseInputCount});
    if (self.refuseInputCount || count < 0) return 0;
    self.makeInputs(count);
    return self.acceptAnswer;
}

// Starts the ports afresh: a second registration drops the dimensions settled under the first.
void HostBlock::makeInputs(int count) {
    inputs_.assign(static_cast<size_t>(count), InputPortEntry{});
    inputDims_.assign(static_cast<size_t>(count), {});
    for (InputPortEntry& in : inputs_) {
        // -1 marks a port as open; Engine::negotiate tests the width for it.
        in.width = -1;
        in.numDims = -1;
        in.connected = 1;
    }
    record_.sizes[SizesWord::numInputPorts] = count;
    // The assignment above may have moved the entries, so the record's pointer is set again.
    record_.inputPorts = inputs_.empty() ? nullptr : inputs_.data();
}

int HostBlock::registerOutputs(void* argument, int count) {
    auto& self = *static_cast<HostBlock*>(argument);
    self.calls.push_back({HostCallbackCall::REGISTER_OUTPUTS, count, 0, 0, {}, !self.refuseOutputCount});
    if (self.refuseOutputCount || count < 0) return 0;
    self.makeOutputs(count);
    return self.acceptAnswer;
}

// The output twin of makeInputs, with the same reset and the same pointer refresh.
void HostBlock::makeOutputs(int count) {
    outputs_.assign(static_cast<size_t>(count), OutputPortEntry{});
    outputDims_.assign(static_cast<size_t>(count), {});
    for (OutputPortEntry& out : outputs_) {
        out.width = -1;
        out.numDims = -1;
        out.connected = 1;
    }
    record_.sizes[SizesWord::numOutputPorts] = count;
    record_.outputPorts = outputs_.empty() ? nullptr : outputs_.data();
}

// Copies a descriptor into a port entry. The extents go into storage and the entry points there,
// so the caller's descriptor may vanish after the call, as the local one in Engine::propose does.
// info->dims must not point into storage itself, because assign may not read from its own vector.
void HostBlock::store(const DimensionInfo* info, int32_t* width, int32_t* numDims, const int32_t** dims,
                      std::vector<int32_t>* storage) {
    *width = info->width;
    *numDims = info->numDims;
    if (info->numDims > 0 && info->dims != nullptr) {
        storage->assign(info->dims, info->dims + info->numDims);
        *dims = storage->data();
    } else {
        // Without extents the old copy is dropped too, so the entry cannot show stale dimensions
        // beside the new width.
        storage->clear();
        *dims = nullptr;
    }
}

// Shared body of both dimension callbacks. Zero tells the block no, and the entry then keeps its
// earlier dimensions; otherwise the proposal is stored and acceptAnswer returned.
template <typename Entry>
int HostBlock::accept(BlockRecord* record, int port, const DimensionInfo* info, bool input) {
    HostBlock& self = blockOf(record);
    if (info == nullptr) return 0;  // nothing proposed: refused
    const bool refuse = input ? self.refuseInputDims : self.refuseOutputDims;
    HostCallbackCall call{input ? HostCallbackCall::SET_INPUT_DIMS : HostCallbackCall::SET_OUTPUT_DIMS,
                          port,
                          info->width,
                          info->numDims,
                          {},
                          !refuse};
    if (info->numDims > 0 && info->dims != nullptr) call.dims.assign(info->dims, info->dims + info->numDims);
    // Comes before the port check, so a call with an out-of-range port is logged as well. A null
    // descriptor has already returned and leaves no entry.
    self.calls.push_back(call);
    std::vector<Entry>& entries = portsOf<Entry>(self);
    if (refuse || port < 0 || static_cast<size_t>(port) >= entries.size()) return 0;
    Entry& entry = entries[static_cast<size_t>(port)];
    auto& storage = input ? self.inputDims_ : self.outputDims_;
    store(info, &entry.width, &entry.numDims, &entry.dims, &storage[static_cast<size_t>(port)]);
    return self.acceptAnswer;
}

int HostBlock::acceptInputDims(BlockRecord* record, int port, const DimensionInfo* info) {
    return accept<InputPortEntry>(record, port, info, true);
}

int HostBlock::acceptOutputDims(BlockRecord* record, int port, const DimensionInfo* info) {
    return accept<OutputPortEntry>(record, port, info, false);
}

// Creates one port on each side that has none. A side registered with a count of zero looks the
// same as one never registered and also gets a port.
void HostBlock::ensurePorts() {
    if (inputs_.empty()) makeInputs(1);
    if (outputs_.empty()) makeOutputs(1);
}

DimensionInfo descriptorOf(const std::vector<int32_t>& extents) {
    // Starting from DYNAMIC_DIMS gives the fields not set below their values. {2, 3} then yields
    // width 6 and two dimensions; an empty list yields width 1 and none.
    DimensionInfo info = DYNAMIC_DIMS;
    info.width = widthOf(extents);
    info.numDims = static_cast<int32_t>(extents.size());
    info.dims = extents.data();
    return info;
}

// Uses the same store as the callback but ignores refuseInputDims, so a settled state can be set
// up even on a refusing host.
void HostBlock::settleInput(const std::vector<int32_t>& dims) {
    ensurePorts();
    const DimensionInfo info = descriptorOf(dims);
    store(&info, &inputs_[0].width, &inputs_[0].numDims, &inputs_[0].dims, &inputDims_[0]);
}

void HostBlock::settleOutput(const std::vector<int32_t>& dims) {
    ensurePorts();
    const DimensionInfo info = descriptorOf(dims);
    store(&info, &outputs_[0].width, &outputs_[0].numDims, &outputs_[0].dims, &outputDims_[0]);
}

// Touches width and dimensions alone; the frame flag, signal and connection stay as they were.
void HostBlock::unsettleInput() {
    ensurePorts();
    store(&DYNAMIC_DIMS, &inputs_[0].width, &inputs_[0].numDims, &inputs_[0].dims, &inputDims_[0]);
}

void HostBlock::unsettleOutput() {
    ensurePorts();
    store(&DYNAMIC_DIMS, &outputs_[0].width, &outputs_[0].numDims, &outputs_[0].dims, &outputDims_[0]);
}

void HostBlock::setInputFrame(int frame) {
    ensurePorts();
    // The flag shares the attributes word with other bits and sits at a different shift for inputs
    // and outputs, so each side needs its own constant.
    inputs_[0].attributes = withFrameFlag(inputs_[0].attributes, INPUT_FRAME_SHIFT, frame);
}

// Being const, these cannot create ports; at throws std::out_of_range when none exist yet.
int HostBlock::inputFrame() const { return frameFlagAt(inputs_.at(0).attributes, INPUT_FRAME_SHIFT); }
int HostBlock::outputFrame() const { return frameFlagAt(outputs_.at(0).attributes, OUTPUT_FRAME_SHIFT); }

void HostBlock::setConnected(int32_t input, int32_t output) {
    ensurePorts();
    inputs_[0].connected = input;
    outputs_[0].connected = output;
}

// Returns a copy, so a caller may hold it as a proposal while the port is settled again.
std::vector<int32_t> HostBlock::inputDims() const { return inputDims_.at(0); }
std::vector<int32_t> HostBlock::outputDims() const { return outputDims_.at(0); }

// The width follows the number of values, but numDims and dims are not adjusted to it. The port's
// pointer lasts until the signal is next replaced.
void HostBlock::setInputSignal(const std::vector<double>& values) {
    ensurePorts();
    inputSignal_ = values;
    inputs_[0].signal = inputSignal_.empty() ? nullptr : inputSignal_.data();
    inputs_[0].width = static_cast<int32_t>(inputSignal_.size());
}

void HostBlock::allocateOutputSignal(size_t count, double fill) {
    ensurePorts();
    outputSignal_.assign(count, fill);
    outputs_[0].signal = outputSignal_.empty() ? nullptr : outputSignal_.data();
    outputs_[0].width = static_cast<int32_t>(count);
}

// Here the width decides the buffer, the reverse of allocateOutputSignal: width 6 gives six zeros,
// while 0 or -1 gives an empty buffer and a null signal.
void HostBlock::allocateOutputForItsWidth() {
    ensurePorts();
    outputSignal_.assign(outputs_[0].width > 0 ? static_cast<size_t>(outputs_[0].width) : 0, 0.0);
    outputs_[0].signal = outputSignal_.empty() ? nullptr : outputSignal_.data();
}

}  // namespace standin
