// Dimension negotiation from the output port: the output's proposal is
// accepted through the host, judged, and the input's dimensions are derived.
#include "block/dimensions.h"
#include "block/parameters.h"
#include "block/quarvelmonde.h"

namespace {
inline constexpr char NOT_1D_OR_2D_MESSAGE[] = "Output must be 1-D or 2-D.";
inline constexpr char FRAME_COLUMN_MESSAGE[] = "In frame-based mode, the input must be a column vector.";
inline constexpr char FRAME_MULTIPLE_MESSAGE[] =
    "In frame-based mode, the input must be a column vector whose width is an integer multiple "
    "of the number of bits per integer.";
inline constexpr char SAMPLE_SCALAR_MESSAGE[] = "In case of sample-based input, the input must be a scalar.";
inline constexpr char SAMPLE_BITS_MATCH_MESSAGE[] =
    "In case of sample-based input, the 'Number of bits per integer' parameter must match the "
    "output width and the input must be a scalar.";
inline constexpr char SAMPLE_WIDTH_MATCH_MESSAGE[] =
    "In case of sample-based input, the input width must match the 'Number of bits per integer' "
    "parameter and the output must be a scalar.";

}  // namespace

int setInputPortVectorDims(BlockRecord* record, int port, int width) {
    return setVectorDims(record, &ModelInfo::setInputPortDims, port, width);
}

int setInputPortMatrixDims(BlockRecord* record, int port, int rows, int cols) {
    return setMatrixDims(record, &ModelInfo::setInputPortDims, port, rows, cols);
}

// Symbols, shared with the input side (block/input_dimensions.cpp):
//   n, t       number of bits and input type, read afresh
//   frame      the input port's frame flag; here only frame-based (exactly 1)
//              takes the frame-based rules, and inherited counts as sample-based
//   w, d       width and dimension count of the proposed port (here the
//              output) as acceptance left them
//   r, c       the proposal's first and second extents, 0 beyond d
//   l          what this side derives: the input's length, its rows when
//              frame-based (its columns are then 1), else its width
void mdlSetOutputPortDimensionInfo(BlockRecord* record, int port, const DimensionInfo* proposal) {
    if (hostAcceptsDims(record, &ModelInfo::setOutputPortDims, port, proposal) == 0) return;
    if (record->inputPorts == nullptr || record->outputPorts == nullptr) return;
    const InputPortEntry& in = record->inputPorts[0];
    const OutputPortEntry& out = record->outputPorts[0];
    if (!in.connected && !out.connected) return;

    const int frame = frameFlagAt(in.attributes, INPUT_FRAME_SHIFT);
    const int32_t w = out.width;
    const int32_t d = out.numDims;
    const int32_t r = extentOf(proposal, d, 0);
    const int32_t c = extentOf(proposal, d, 1);

    if (d != 1 && d != 2) return setErrorStatus(record, NOT_1D_OR_2D_MESSAGE);
    int n = 0;
    int t = 0;
    if (!readValidatedParameters(record, &n, &t)) return;

    int32_t l = 0;
    if (frame == FRAME_FRAME_BASED) {
        if (c != 1) return setErrorStatus(record, FRAME_COLUMN_MESSAGE);
        if (t == INPUT_TYPE_INTEGERS) {
            if (w % n != 0) return setErrorStatus(record, FRAME_MULTIPLE_MESSAGE);
            l = r / n;
        } else if (!multiplyFits(n, r, &l)) {
            return setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        }
    } else if (t == INPUT_TYPE_INTEGERS) {
        if (w != n) {
            return setErrorStatus(record, w % n == 0 ? SAMPLE_SCALAR_MESSAGE : SAMPLE_BITS_MATCH_MESSAGE);
        }
        l = 1;
    } else {
        if (w != 1) return setErrorStatus(record, SAMPLE_WIDTH_MATCH_MESSAGE);
        if (d == 1) {
            l = n;
        } else if (!multiplyFits(n, r, &l)) {
            return setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        }
    }

    if (in.width == -1) {
        if (d == 2 && frame == FRAME_FRAME_BASED) {
            setInputPortMatrixDims(record, 0, l, 1);
        } else {
            setInputPortVectorDims(record, 0, l);
        }
        return;
    }
    // A settled input is judged by its first extent, and never changed here.
    if (portExtent(in.dims, in.numDims, 0) != l) setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
}
