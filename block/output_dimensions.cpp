// Dimension negotiation from the output port: the output's proposal is
// accepted through the host, judged, and the input's dimensions are derived.
#include "block/dimensions.h"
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

// Symbols: those of Negotiation (block/dimensions.h), where only a
// frame-based input port (exactly 1) takes the frame-based rules and an
// inherited one counts as sample-based, and
//   l          what this side derives: the input's length, its rows when
//              frame-based (its columns are then 1), else its width
void mdlSetOutputPortDimensionInfo(BlockRecord* record, int port, const DimensionInfo* proposal) {
    Negotiation g;
    if (!openNegotiation(record, ProposedPort::OUTPUT, port, proposal, NOT_1D_OR_2D_MESSAGE, &g)) return;
    // By name, so that reordering Negotiation cannot swap two symbols.
    const InputPortEntry* const in = g.in;
    const int frame = g.frame, n = g.n, t = g.t;
    const int32_t w = g.w, d = g.d, r = g.r, c = g.c;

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

    if (in->width == -1) {
        if (d == 2 && frame == FRAME_FRAME_BASED) {
            setInputPortMatrixDims(record, 0, l, 1);
        } else {
            setInputPortVectorDims(record, 0, l);
        }
        return;
    }
    // A settled input is judged by its first extent, and never changed here.
    if (portExtent(in->dims, in->numDims, 0) != l) setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
}
