// The block's declaration to the host: parameter count, ports, sample time
// and options.
#include "block/dimensions.h"
#include "block/quarvelmonde.h"

namespace {

inline constexpr uint32_t DECLARED_OPTIONS = 0x02000002u;  // bits 1 and 25
inline constexpr double SAMPLE_TIME = -1.0;                // inherited
inline constexpr double OFFSET_TIME = 1.0;

}  // namespace

void mdlDeclareSizes(BlockRecord* record) {
    int32_t* sizes = record->sizes;
    sizes[SizesWord::numParamsExpected] = NUM_PARAMS;
    if (record->numParams != NUM_PARAMS) return;  // the host reads the expected count

    mdlCheckParameters(record);
    if (record->root->errorStatus != nullptr) return;

    sizes[SizesWord::numSampleTimes] = 1;

    if (record->regInputPortCount == nullptr ||
        record->regInputPortCount(record->regInputPortCountArg, 1) == 0) {
        return;
    }
    if (hostAcceptsDims(record, &ModelInfo::setInputPortDims, 0, &DYNAMIC_DIMS) == 0) return;
    if (record->inputPorts == nullptr) return;  // a registrar that supplied no entries
    InputPortEntry& in = record->inputPorts[0];
    in.attributes = withFrameFlag(in.attributes, INPUT_FRAME_SHIFT, FRAME_INHERITED);
    in.complexSignal = 0;
    in.directFeedThrough = 1;
    in.attributes |= INPUT_CONTIGUOUS_BIT;
    in.attributes &= ~INPUT_HOST_OPTION_BITS;

    if (record->regOutputPortCount == nullptr ||
        record->regOutputPortCount(record->regOutputPortCountArg, 1) == 0) {
        return;
    }
    if (hostAcceptsDims(record, &ModelInfo::setOutputPortDims, 0, &DYNAMIC_DIMS) == 0) return;
    if (record->outputPorts == nullptr) return;
    OutputPortEntry& out = record->outputPorts[0];
    out.attributes = withFrameFlag(out.attributes, OUTPUT_FRAME_SHIFT, FRAME_INHERITED);
    out.complexSignal = 0;
    out.attributes &= ~OUTPUT_HOST_OPTION_BITS;

    sizes[SizesWord::options] = static_cast<int32_t>(DECLARED_OPTIONS);
    // The temporary record of a command-line query carries no attribute words.
    if (record->paramAttributes != nullptr) {
        record->paramAttributes[NUM_BITS_PARAM] |= 1u;
        record->paramAttributes[INPUT_TYPE_PARAM] |= 1u;
    }
}

void mdlDeclareSampleTimes(BlockRecord* record) {
    // A record without sample-time storage has nowhere to take the values.
    if (record->sampleTimes != nullptr) record->sampleTimes[0] = SAMPLE_TIME;
    if (record->offsetTimes != nullptr) record->offsetTimes[0] = OFFSET_TIME;
    uint32_t flags = static_cast<uint32_t>(record->sizes[SizesWord::flags]);
    flags = (flags & ~FLAG_SAMPLE_TIME_FIELD_MASK) | (1u << FLAG_SAMPLE_TIME_FIELD_SHIFT);
    record->sizes[SizesWord::flags] = static_cast<int32_t>(flags);
}

void mdlNoOp(BlockRecord* /*record*/) {}
