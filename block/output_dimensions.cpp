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

void mdlSetOutputPortDimensionInfo(BlockRecord* record, int port, const DimensionInfo* proposal) {
    ModelInfo* model = record->modelInfo;
    if (model != nullptr && model->setOutputPortDims != nullptr &&
        model->setOutputPortDims(record, port, proposal) == 0) {
        return;
    }
    if (record->inputPorts == nullptr || record->outputPorts == nullptr) return;
    const InputPortEntry& in = record->inputPorts[0];
    const OutputPortEntry& out = record->outputPorts[0];
    if (!in.connected && !out.connected) return;

    // Only a flag of exactly 1 is frame-based here; inherited counts as sample-based.
    const bool frameBased = frameFlagAt(in.attributes, INPUT_FRAME_SHIFT) == FRAME_FRAME_BASED;
    const int32_t w = out.width;
    const int32_t d = out.numDims;
    const int32_t rows = extentOf(proposal, d, 0);
    const int32_t cols = extentOf(proposal, d, 1);

    if (d != 1 && d != 2) return setErrorStatus(record, NOT_1D_OR_2D_MESSAGE);
    int n = 0;
    int t = 0;
    if (!readValidatedParameters(record, &n, &t)) return;

    int32_t length = 0;  // the input's rows when frame-based, else its width
    if (frameBased) {
        if (cols != 1) return setErrorStatus(record, FRAME_COLUMN_MESSAGE);
        if (t == INPUT_TYPE_INTEGERS) {
            if (w % n != 0) return setErrorStatus(record, FRAME_MULTIPLE_MESSAGE);
            length = rows / n;
        } else if (!multiplyFits(n, rows, &length)) {
            return setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        }
    } else if (t == INPUT_TYPE_INTEGERS) {
        if (w != n) {
            return setErrorStatus(record, w % n == 0 ? SAMPLE_SCALAR_MESSAGE : SAMPLE_BITS_MATCH_MESSAGE);
        }
        length = 1;
    } else {
        if (w != 1) return setErrorStatus(record, SAMPLE_WIDTH_MATCH_MESSAGE);
        if (d == 1) {
            length = n;
        } else if (!multiplyFits(n, rows, &length)) {
            return setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        }
    }

    if (in.width == -1) {
        if (d == 2 && frameBased) {
            setInputPortMatrixDims(record, 0, length, 1);
        } else {
            setInputPortVectorDims(record, 0, length);
        }
        return;
    }
    if (portExtent(in.dims, in.numDims, 0) != length) setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
}
