// One block instance on the stand-in host: its record and everything the
// record points to, owned here for as long as the block lives.
//
// The host side of the record: port-count registrars that supply port
// entries, dimension-acceptance callbacks that copy what they accept into the
// port entries (never keeping the caller's pointers), can be told to refuse,
// and log every call; a root record whose errorStatus the host reads after
// each call; sample-time storage; dialog parameters; signal buffers.
#ifndef QUARVELMONDE_STANDIN_HOST_SIDE_HOST_BLOCK_H
#define QUARVELMONDE_STANDIN_HOST_SIDE_HOST_BLOCK_H

#include <string>
#include <vector>

#include "host/block_record.h"
#include "standin/host_side/arrays.h"

namespace standin {

// The product of the extents, as a host counts a port's elements; -1 when it
// does not fit a signed 32-bit int.
int32_t widthOf(const std::vector<int32_t>& extents);

// A descriptor over `extents` (which must outlive it), width their product.
DimensionInfo descriptorOf(const std::vector<int32_t>& extents);

// One call the block made to a host callback of its record.
struct HostCallbackCall {
    enum Kind { REGISTER_INPUTS, REGISTER_OUTPUTS, SET_INPUT_DIMS, SET_OUTPUT_DIMS } kind;
    int port = 0;  // or the count, for a registrar
    int width = 0;
    int numDims = 0;
    std::vector<int32_t> dims;  // copied from the descriptor
    bool accepted = true;
};

class HostBlock {
public:
    explicit HostBlock(std::string functionName = "quarvelmonde");
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;

    BlockRecord* record() { return &record_; }
    const char* errorStatus() const { return root_.errorStatus; }
    void clearErrorStatus() { root_.errorStatus = nullptr; }

    // Dialog parameters, owned here; a null array is a missing one.
    void setParameters(std::vector<HostArray> parameters);
    std::vector<uint32_t>& paramAttributes() { return paramAttributes_; }

    // Extra method table, null until asked for.
    ExtraMethodTable& extraMethods();

    // Host answers: a refusing callback answers 0 and stores nothing; an
    // accepting one answers acceptAnswer, which may be any non-zero value.
    int acceptAnswer = 1;
    bool refuseInputCount = false;
    bool refuseOutputCount = false;
    bool refuseInputDims = false;
    bool refuseOutputDims = false;
    // Removes or restores the dimension-acceptance callbacks of ModelInfo.
    enum class DimensionCallbacks { ABSENT, PRESENT };
    void setDimensionCallbacks(DimensionCallbacks callbacks);

    // Calls made by the block to the callbacks above, in order.
    std::vector<HostCallbackCall> calls;

    // Ports, once a registrar has supplied them (both counts 1 otherwise).
    void ensurePorts();
    InputPortEntry& input() { return inputs_.at(0); }
    OutputPortEntry& output() { return outputs_.at(0); }
    // Settles a port's dimensions as the host would (width and dims copied).
    void settleInput(const std::vector<int32_t>& dims);
    void settleOutput(const std::vector<int32_t>& dims);
    void unsettleInput();
    void unsettleOutput();
    void setInputFrame(int frame);
    int inputFrame() const;
    int outputFrame() const;
    // Any non-zero value is connected.
    static constexpr int32_t UNCONNECTED = 0;
    static constexpr int32_t CONNECTED = 1;
    void setConnected(int32_t input, int32_t output);
    std::vector<int32_t> inputDims() const;
    std::vector<int32_t> outputDims() const;

    // Signals of the tests' choosing: a copy of `values`, or `count`
    // elements of `fill`, that the port points into and whose size becomes
    // the port's width.
    void setInputSignal(const std::vector<double>& values);
    std::vector<double>& outputSignal() { return outputSignal_; }
    void allocateOutputSignal(size_t count, double fill = 0.0);

    // The host's own signal plumbing, which leaves the widths as negotiation
    // settled them: the input port reads a buffer of the caller's (another
    // block's output), and the output buffer is sized to the port's width.
    void readInputFrom(const double* signal) { input().signal = signal; }
    void allocateOutputForItsWidth();

    double sampleTime() const { return sampleTimes_[0]; }
    double offsetTime() const { return offsetTimes_[0]; }

private:
    void makeInputs(int count);
    void makeOutputs(int count);
    static int registerInputs(void* argument, int count);
    static int registerOutputs(void* argument, int count);
    template <typename Entry>
    static std::vector<Entry>& portsOf(HostBlock& block);
    template <typename Entry>
    static int accept(BlockRecord* record, int port, const DimensionInfo* info, bool input);
    static int acceptInputDims(BlockRecord* record, int port, const DimensionInfo* dims);
    static int acceptOutputDims(BlockRecord* record, int port, const DimensionInfo* dims);
    static void store(const DimensionInfo* info, int32_t* width, int32_t* numDims, const int32_t** dims,
                      std::vector<int32_t>* storage);

    std::string functionName_;
    BlockRecord root_{};
    BlockRecord record_{};
    ModelInfo modelInfo_{};
    ExtraMethodTable extraMethods_{};
    std::vector<HostArray> parameters_;
    std::vector<const mxArray*> parameterHandles_;
    std::vector<uint32_t> paramAttributes_;
    std::vector<InputPortEntry> inputs_;
    std::vector<OutputPortEntry> outputs_;
    std::vector<std::vector<int32_t>> inputDims_;
    std::vector<std::vector<int32_t>> outputDims_;
    std::vector<double> inputSignal_;
    std::vector<double> outputSignal_;
    std::vector<double> sampleTimes_ = std::vector<double>(1, 0.0);
    std::vector<double> offsetTimes_ = std::vector<double>(1, 0.0);
};

}  // namespace standin

#endif
