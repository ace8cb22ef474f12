// Host method calls: any flag, on a record in any state, with any signals.
// Each buffer is exactly as large as the record says, so an access outside
// it is caught. The input also chooses what the record lacks for a call
// (port entries, model information, sample-time storage, parameter data),
// registrars that refuse or supply nothing, and host methods planted in the
// slots the block leaves empty. Half the inputs instead shape a well-formed
// negotiation (valid parameters, a registered block, a frame flag, ports
// settled or not, a proposal of extents near N and its multiples), so that
// every branch of both dimension methods is reached, and the dispatch's
// reporting methods with them. Each input also runs the conversion at an instruction-set
// level it chooses, up to the processor's own, against the reference loops,
// so that every row of the selection table the machine can run is fuzzed
// (the output step itself runs at the level fixed when the module loaded).
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "block/conversion_kernel/reference.h"
#include "block/conversion_kernel/selection.h"

#include "block/quarvelmonde.h"
#include "entry/simulink.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"
#include "tests/fuzz/fuzz_values.h"
#if defined(QUARVELMONDE_EMULATED_ROWS)
#include "tests/emulation/emulated_rows.h"
#endif

namespace {

constexpr int32_t LARGEST_BUFFER = 1 << 12;  // wider ports get no buffer at all

struct FuzzBlock {
    standin::HostBlock block;
    std::vector<double> input;
    std::vector<double> output;
    std::vector<int32_t> proposalDims;
    DimensionInfo proposal = DYNAMIC_DIMS;

    // Sizes the signal buffers to the widths the ports now have.
    void syncBuffers(FuzzedDataProvider& data) {
        InputPortEntry& in = block.input();
        const int32_t inWidth = in.width > 0 && in.width <= LARGEST_BUFFER ? in.width : 0;
        if (static_cast<size_t>(inWidth) != input.size()) {
            input.resize(static_cast<size_t>(inWidth));
            for (double& v : input)
                v = data.ConsumeBool() ? static_cast<double>(data.ConsumeBool()) : fuzzing::fuzzDouble(data);
        }
        in.signal = input.empty() ? nullptr : input.data();
        OutputPortEntry& out = block.output();
        const int32_t outWidth = out.width > 0 && out.width <= LARGEST_BUFFER ? out.width : 0;
        output.resize(static_cast<size_t>(outWidth));
        out.signal = output.empty() ? nullptr : output.data();
    }
};

void fuzzPort(FuzzedDataProvider& data, standin::HostBlock& block, bool input) {
    std::vector<int32_t> dims(data.ConsumeIntegralInRange<size_t>(0, 3));
    for (int32_t& d : dims) d = fuzzing::fuzzExtent(data);
    if (input) {
        dims.empty() && data.ConsumeBool() ? block.unsettleInput() : block.settleInput(dims);
        block.input().width = data.ConsumeBool() ? block.input().width : fuzzing::fuzzExtent(data);
        block.input().attributes = data.ConsumeIntegral<uint32_t>();
    } else {
        dims.empty() && data.ConsumeBool() ? block.unsettleOutput() : block.settleOutput(dims);
        block.output().width = data.ConsumeBool() ? block.output().width : fuzzing::fuzzExtent(data);
        block.output().attributes = data.ConsumeIntegral<uint32_t>();
    }
}

// A method of the host's own, planted in a slot the block may leave empty.
void plantedRecordMethod(BlockRecord*) {}
void plantedPortValueMethod(BlockRecord*, int, int) {}
void plantedPortDimsMethod(BlockRecord*, int, const DimensionInfo*) {}
void plantedSampleTimeMethod(BlockRecord*, int, double, double) {}
void plantedOutputsMethod(BlockRecord*, int) {}
int refusingRegistrar(void*, int) { return 0; }
int acceptingWithoutEntries(void*, int) { return 1; }

template <typename Method>
void maybePlant(FuzzedDataProvider& data, Method* slot, Method planted) {
    if (data.ConsumeBool()) *slot = planted;
}

// Slots the host fills with methods of its own, each chosen by the input.
void plantSlots(FuzzedDataProvider& data, BlockRecord* r) {
    if (!data.ConsumeBool()) return;
    MethodTable& m = r->methods;
    for (RecordMethod* slot : {&m.sizesSlot, &m.sampleTimesSlot, &m.mdlSetWorkWidths, &m.mdlInitializeConditions,
                               &m.mdlStart, &m.mdlCheckParameters, &m.mdlProcessParameters, &m.mdlGetTimeOfNextVarHit,
                               &m.mdlZeroCrossings, &m.slotAfterZeroCrossings}) {
        maybePlant(data, slot, plantedRecordMethod);
    }
    for (PortValueMethod* slot : {&m.mdlSetInputPortDataType, &m.mdlSetOutputPortDataType,
                                  &m.mdlSetInputPortComplexSignal, &m.mdlSetOutputPortComplexSignal}) {
        maybePlant(data, slot, plantedPortValueMethod);
    }
    // A sizing slot holds the kind of method the flags' sizing bit names.
    for (PortSizingSlot* slot : {&m.inputPortSizingSlot, &m.outputPortSizingSlot}) {
        if ((r->sizes[SizesWord::flags] & FLAG_DIMENSION_INFO_METHODS) != 0) {
            maybePlant(data, &slot->dimensionInfo, plantedPortDimsMethod);
        } else {
            maybePlant(data, &slot->width, plantedPortValueMethod);
        }
    }
    maybePlant(data, &m.mdlSetInputPortSampleTime, plantedSampleTimeMethod);
    maybePlant(data, &m.mdlSetOutputPortSampleTime, plantedSampleTimeMethod);
    maybePlant(data, &m.outputsSlot, plantedOutputsMethod);
    if (ExtraMethodTable* extra = r->extraMethods) {
        maybePlant(data, &extra->mdlSetInputPortFrameData, plantedPortValueMethod);
        for (RecordMethod* slot : {&extra->mdlSetDefaultPortDimensionInfo, &extra->mdlSetDefaultPortDataTypes,
                                   &extra->mdlSetDefaultPortComplexSignals}) {
            maybePlant(data, slot, plantedRecordMethod);
        }
    }
}

// What a record may lack for one call, chosen by the input: its port
// entries, its model information, its sample-time storage, its parameter
// data, or working registrars.
struct Absences {
    bool inputEntries, outputEntries, modelInfo, sampleTimes, offsetTimes, parameterList;
    std::vector<const mxArray*> parametersWithGaps;
};

Absences chooseAbsences(FuzzedDataProvider& data, const BlockRecord* r) {
    Absences a{};
    if (!data.ConsumeBool()) return a;
    a.inputEntries = data.ConsumeBool();
    a.outputEntries = data.ConsumeBool();
    a.modelInfo = data.ConsumeBool();
    a.sampleTimes = data.ConsumeBool();
    a.offsetTimes = data.ConsumeBool();
    a.parameterList = data.ConsumeBool();
    if (!a.parameterList && data.ConsumeBool() && r->params != nullptr) {
        a.parametersWithGaps.assign(r->params, r->params + r->numParams);
        for (const mxArray*& p : a.parametersWithGaps) p = data.ConsumeBool() ? nullptr : p;
    }
    return a;
}

// Calls the method with the record lacking what `absences` names, and puts
// everything back afterwards.
void callLacking(Absences& absences, BlockRecord* r, double flag) {
    InputPortEntry* const inputs = r->inputPorts;
    OutputPortEntry* const outputs = r->outputPorts;
    ModelInfo* const modelInfo = r->modelInfo;
    double* const sampleTimes = r->sampleTimes;
    double* const offsetTimes = r->offsetTimes;
    const mxArray** const params = r->params;
    if (absences.inputEntries) r->inputPorts = nullptr;
    if (absences.outputEntries) r->outputPorts = nullptr;
    if (absences.modelInfo) r->modelInfo = nullptr;
    if (absences.sampleTimes) r->sampleTimes = nullptr;
    if (absences.offsetTimes) r->offsetTimes = nullptr;
    if (absences.parameterList) r->params = nullptr;
    if (!absences.parametersWithGaps.empty()) r->params = absences.parametersWithGaps.data();
    standin::callMethod(mexFunction, r, flag);
    r->inputPorts = inputs;
    r->outputPorts = outputs;
    r->modelInfo = modelInfo;
    r->sampleTimes = sampleTimes;
    r->offsetTimes = offsetTimes;
    r->params = params;
}

double fuzzFlag(FuzzedDataProvider& data) {
    if (data.ConsumeBool()) return data.ConsumeIntegralInRange(100, 134);
    return fuzzing::fuzzDouble(data);
}

// The kernel the table picks at the chosen level, on the fuzzed signal,
// against the reference: the same stop and the same output, bit for bit,
// into buffers exactly as large as the call may write.
void fuzzKernelAtChosenLevel(FuzzedDataProvider& data, const std::vector<double>& signal) {
    const auto available = conversion::availableInstructionSet();
#if defined(QUARVELMONDE_EMULATED_ROWS)
    const int top = conversion::INSTRUCTION_SET_COUNT - 1;
#else
    const int top = static_cast<int>(available);
#endif
    const auto level = static_cast<conversion::InstructionSet>(data.ConsumeIntegralInRange(0, top));
    const bool integersIn = data.ConsumeBool();
    const int n = data.ConsumeIntegralInRange(1, 31);
    const int processors = data.ConsumeIntegralInRange(0, conversion::PROCESSOR_FAMILY_COUNT - 1);
    const std::ptrdiff_t count =
        integersIn ? static_cast<std::ptrdiff_t>(signal.size()) : static_cast<std::ptrdiff_t>(signal.size()) / n;
    const size_t outSize = integersIn ? signal.size() * static_cast<size_t>(n) : static_cast<size_t>(count);
    if (count == 0) return;
    std::vector<double> in(signal.begin(), signal.begin() + (integersIn ? count : count * n));
    std::vector<double> expected(outSize, -7.25);
    std::vector<double> actual(outSize, -7.25);
    const auto direction = integersIn ? conversion::Direction::INTEGERS_IN : conversion::Direction::BITS_IN;
    conversion::Kernel kernel = nullptr;
#if defined(QUARVELMONDE_EMULATED_ROWS)
    if (level > available) {
        kernel = emulated_rows::selectedKernel(static_cast<int>(direction), static_cast<int>(level), n, processors);
    }
#endif
    if (kernel == nullptr) {
        kernel = conversion::selectedKernel(direction, level, n, static_cast<conversion::ProcessorFamily>(processors));
    }
    const std::ptrdiff_t stop = kernel(in.data(), count, actual.data());
    const std::ptrdiff_t referenceStop =
        integersIn ? conversion::integersToBitsReference(in.data(), count, n, expected.data())
                   : conversion::bitsToIntegersReference(in.data(), count, n, expected.data());
    if (stop != referenceStop || std::memcmp(actual.data(), expected.data(), outSize * sizeof(double)) != 0) {
        std::abort();
    }
}

// An extent as a negotiation meets it: 1, N, a multiple of N, one off, a
// small or huge number, unknown (-1) or nonsense.
int32_t extentNear(FuzzedDataProvider& data, int n) {
    switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: return 1;
        case 1: return n;
        case 2: return n * data.ConsumeIntegralInRange(1, 8);
        case 3: return n + (data.ConsumeBool() ? 1 : -1);
        case 4: return data.ConsumeIntegralInRange(1, 64);
        case 5: return data.ConsumeBool() ? -1 : (1 << 30) + data.ConsumeIntegralInRange(0, 1);
        default: return fuzzing::fuzzExtent(data);
    }
}

// 1-D or 2-D dimensions near N, rarely another count, a matrix often a
// column (as frames are); the width is their product while that fits (else
// any extent).
std::vector<int32_t> dimsNear(FuzzedDataProvider& data, int n, int32_t* width) {
    const int pick = data.ConsumeIntegralInRange(0, 9);
    std::vector<int32_t> dims(pick < 4 ? 1 : pick < 9 ? 2 : static_cast<size_t>(data.ConsumeBool() ? 0 : 3));
    int64_t product = 1;
    for (size_t k = 0; k < dims.size(); ++k) {
        int32_t& d = dims[k];
        d = k == 1 && data.ConsumeIntegralInRange(0, 2) == 0 ? 1 : extentNear(data, n);
        product *= d;
        if (product > INT32_MAX || product < INT32_MIN) product = -1;
    }
    *width =
        data.ConsumeIntegralInRange(0, 7) != 0 && !dims.empty() ? static_cast<int32_t>(product) : extentNear(data, n);
    return dims;
}

// A flag of a well-formed record's life: mostly the two dimension methods,
// else any method the dispatch knows.
double shapedFlag(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1: return FLAG_INPUT_PORT_DIMENSION_INFO;
        case 2:
        case 3: return FLAG_OUTPUT_PORT_DIMENSION_INFO;
        case 4: return data.ConsumeBool() ? FLAG_ZERO_CROSSINGS : FLAG_TIME_OF_NEXT_VAR_HIT;
        default: return data.ConsumeIntegralInRange(FIRST_METHOD_FLAG, LAST_METHOD_FLAG);
    }
}

// A registered block with valid parameters, negotiating: the frame flag,
// which port is settled, what the host refuses and the proposals all come
// from the input.
void shapedNegotiation(FuzzedDataProvider& data) {
    FuzzBlock fuzz;
    standin::HostBlock& block = fuzz.block;
    const int n = data.ConsumeBool() ? data.ConsumeIntegralInRange(1, 4) : data.ConsumeIntegralInRange(1, MAX_NUM_BITS);
    std::vector<standin::HostArray> parameters;
    parameters.push_back(standin::scalar(n));
    parameters.push_back(standin::scalar(data.ConsumeIntegralInRange(INPUT_TYPE_BITS, INPUT_TYPE_INTEGERS)));
    block.setParameters(std::move(parameters));
    block.ensurePorts();
    BlockRecord* r = block.record();
    standin::HostArray sizes;
    standin::registerBlock(mexFunction, r, &sizes);
    block.clearErrorStatus();
    block.setInputFrame(data.ConsumeIntegralInRange<int>(FRAME_INHERITED, FRAME_FRAME_BASED));
    for (bool input : {true, false}) {
        if (data.ConsumeBool()) {
            input ? block.unsettleInput() : block.unsettleOutput();
            continue;
        }
        int32_t width = 0;
        const std::vector<int32_t> dims = dimsNear(data, n, &width);
        input ? block.settleInput(dims) : block.settleOutput(dims);
        (input ? block.input().width : block.output().width) = width;
    }
    const int connected = data.ConsumeIntegralInRange(0, 7);
    block.setConnected(connected != 1 && connected != 3, connected != 2 && connected != 3);
    block.refuseInputDims = data.ConsumeIntegralInRange(0, 7) == 0;
    block.refuseOutputDims = data.ConsumeIntegralInRange(0, 7) == 0;
    r->sizes[SizesWord::callPortIndex] = data.ConsumeIntegralInRange(0, 7) == 0 ? 1 : 0;
    for (int call = data.ConsumeIntegralInRange(1, 3); call > 0; --call) {
        int32_t width = 0;
        fuzz.proposalDims = dimsNear(data, n, &width);
        fuzz.proposal = {width, static_cast<int32_t>(fuzz.proposalDims.size()),
                         fuzz.proposalDims.empty() ? nullptr : fuzz.proposalDims.data(), nullptr};
        r->modelInfo->callDimsInfo = data.ConsumeIntegralInRange(0, 15) == 0 ? &DYNAMIC_DIMS : &fuzz.proposal;
        fuzz.syncBuffers(data);
        if (data.ConsumeIntegralInRange(0, 7) == 0) {
            // The host calls a slot the registration filled, as it may
            // without the dispatch: the reporting methods among them.
            MethodTable& m = r->methods;
            const RecordMethod slots[] = {m.mdlZeroCrossings, m.mdlGetTimeOfNextVarHit, m.slotAfterZeroCrossings,
                                          m.mdlCheckParameters, m.mdlSetWorkWidths};
            const RecordMethod slot = slots[data.ConsumeIntegralInRange<size_t>(0, std::size(slots) - 1)];
            if (slot != nullptr) slot(r);
        } else {
            standin::callMethod(mexFunction, r, shapedFlag(data));
        }
        block.clearErrorStatus();
    }
    fuzzKernelAtChosenLevel(data, fuzz.input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool()) {
        shapedNegotiation(data);
        return 0;
    }
    FuzzBlock fuzz;
    standin::HostBlock& block = fuzz.block;
    std::vector<standin::HostArray> parameters;
    // Mostly values the check lets through, so that the methods behind it
    // are reached; else values around the ranges, or any array.
    for (int i = data.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        const bool numBits = parameters.empty();
        switch (data.ConsumeIntegralInRange(0, 3)) {
            case 0: parameters.push_back(standin::scalar(data.ConsumeIntegralInRange(-1, 33))); break;
            case 1: parameters.push_back(fuzzing::fuzzArray(data)); break;
            default:
                parameters.push_back(standin::scalar(numBits ? data.ConsumeIntegralInRange(1, MAX_NUM_BITS)
                                                             : data.ConsumeIntegralInRange(1, 2)));
        }
    }
    block.setParameters(std::move(parameters));
    block.ensurePorts();
    BlockRecord* r = block.record();
    // Registrars that refuse, or accept and supply no entries.
    block.refuseInputCount = data.ConsumeBool();
    block.refuseOutputCount = data.ConsumeBool();
    if (data.ConsumeBool()) r->regInputPortCount = data.ConsumeBool() ? nullptr : acceptingWithoutEntries;
    if (data.ConsumeBool()) r->regOutputPortCount = data.ConsumeBool() ? nullptr : refusingRegistrar;
    // Slots filled by the module's own registration, or left empty.
    if (data.ConsumeBool()) {
        standin::HostArray sizes;
        standin::registerBlock(mexFunction, r, &sizes);
        block.clearErrorStatus();
    }
    block.refuseInputCount = block.refuseOutputCount = false;
    block.ensurePorts();
    fuzzPort(data, block, true);
    fuzzPort(data, block, false);
    block.setConnected(data.ConsumeBool(), data.ConsumeBool());
    block.refuseInputDims = data.ConsumeBool();
    block.refuseOutputDims = data.ConsumeBool();
    block.setDimensionCallbacks(data.ConsumeBool() ? standin::HostBlock::DimensionCallbacks::PRESENT
                                                   : standin::HostBlock::DimensionCallbacks::ABSENT);
    r->modelInfo->simMode = data.ConsumeIntegralInRange(0, 1);

    // The sizing bit either way, whatever the slots hold.
    const bool dimensionInfoBit = data.ConsumeBool();
    if (!dimensionInfoBit) {
        // A width method is what the slot holds while the bit is clear.
        PortValueMethod width = data.ConsumeBool() ? nullptr : [](BlockRecord*, int, int) {};
        r->methods.inputPortSizingSlot.width = width;
        r->methods.outputPortSizingSlot.width = width;
    }
    r->sizes[SizesWord::flags] = (data.ConsumeIntegral<int32_t>() & ~1) | (dimensionInfoBit ? 1 : 0);
    if (data.ConsumeBool()) block.extraMethods();
    plantSlots(data, r);
    r->sizes[SizesWord::callPortIndex] = data.ConsumeIntegralInRange(-3, 2);
    r->modelInfo->callValue = data.ConsumeIntegral<int32_t>();

    for (int call = data.ConsumeIntegralInRange(1, 4); call > 0; --call) {
        if (data.ConsumeBool()) {
            fuzz.proposalDims.resize(data.ConsumeIntegralInRange<size_t>(0, 3));
            for (int32_t& d : fuzz.proposalDims) d = fuzzing::fuzzExtent(data);
            fuzz.proposal = {fuzzing::fuzzExtent(data), static_cast<int32_t>(fuzz.proposalDims.size()),
                             fuzz.proposalDims.empty() ? nullptr : fuzz.proposalDims.data(), nullptr};
            r->modelInfo->callDimsInfo = &fuzz.proposal;
        } else {
            r->modelInfo->callDimsInfo = data.ConsumeBool() ? &DYNAMIC_DIMS : nullptr;
        }
        fuzz.syncBuffers(data);
        Absences absences = chooseAbsences(data, r);
        callLacking(absences, r, fuzzFlag(data));
        block.clearErrorStatus();
    }
    fuzzKernelAtChosenLevel(data, fuzz.input);
    return 0;
}
