// Dimension negotiation from the input port: the input's proposal is accepted
// through the host, judged, and the output's dimensions are derived from it.
#include "block/dimensions.h"
#include "block/quarvelmonde.h"

namespace {
inline constexpr char NOT_1D_OR_2D_MESSAGE[] = "Input must be 1-D or 2-D.";
inline constexpr char SAMPLE_SCALAR_MESSAGE[] = "For sample-based inputs, the input must be a scalar.";
inline constexpr char SAMPLE_VECTOR_MESSAGE[] =
    "For sample-based inputs, the input must be a vector whose width equals the number of bits "
    "per integer.";
inline constexpr char FRAME_COLUMN_MESSAGE[] = "In frame-based mode, input must be a column vector.";
inline constexpr char FRAME_MULTIPLE_MESSAGE[] =
    "In case of frame-based inputs, the input must be a column vector whose width is an integer "
    "multiple of the number of bits per integer.";

}  // namespace

int setOutputPortVectorDims(BlockRecord* record, int port, int width) {
    return setVectorDims(record, &ModelInfo::setOutputPortDims, port, width);
}

int setOutputPortMatrixDims(BlockRecord* record, int port, int rows, int cols) {
    return setMatrixDims(record, &ModelInfo::setOutputPortDims, port, rows, cols);
}

// Symbols: those of Negotiation (block/dimensions.h), where an input port
// that is not sample-based (frame-based or still inherited) takes the
// frame-based rules, and
//   p, q       what this side derives: the output's first and second extents
void mdlSetInputPortDimensionInfo(BlockRecord* record, int port, const DimensionInfo* proposal) {
    Negotiation g;
    if (!openNegotiation(record, ProposedPort::INPUT, port, proposal, NOT_1D_OR_2D_MESSAGE, &g)) return;
    // By name, so that reordering Negotiation cannot swap two symbols.
    const OutputPortEntry* const out = g.out;
    const int frame = g.frame, n = g.n, t = g.t;
    const int32_t w = g.w, d = g.d, r = g.r, c = g.c;

    int32_t p = 0;
    int32_t q = 0;
    if (frame == FRAME_SAMPLE_BASED) {
        if (t == INPUT_TYPE_INTEGERS) {
            if (w != 1) return setErrorStatus(record, SAMPLE_SCALAR_MESSAGE);
            if (!multiplyFits(n, r, &p)) return setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
            q = c;
        } else {
            if (w != n) return setErrorStatus(record, SAMPLE_VECTOR_MESSAGE);
            if (d == 2 && c != 1) {
                if (r != 1) return setErrorStatus(record, SAMPLE_VECTOR_MESSAGE);
                if (c > r) {  // a row [1 x c]
                    p = r;
                    q = c / n;
                } else {
                    p = r / n;
                    q = c;
                }
            } else {
                p = r / n;
                q = c;
            }
        }
    } else {  // frame-based, or still inherited
        if (c != 1) return setErrorStatus(record, FRAME_COLUMN_MESSAGE);
        if (t == INPUT_TYPE_BITS) {
            if (r % n != 0) return setErrorStatus(record, FRAME_MULTIPLE_MESSAGE);
            p = r / n;
        } else if (!multiplyFits(n, r, &p)) {
            return setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        }
        q = 1;
    }

    if (out->width == -1) {
        if (d == 1 || (frame == FRAME_SAMPLE_BASED && t == INPUT_TYPE_INTEGERS)) {
            setOutputPortVectorDims(record, 0, p);
        } else {
            setOutputPortMatrixDims(record, 0, p, q);
        }
        return;
    }

    // A known output is judged by its first extent, and a sample-based row of
    // bits by its second as well.
    const int32_t knownP = portExtent(out->dims, out->numDims, 0);
    const int32_t knownQ = portExtent(out->dims, out->numDims, 1);
    const bool sampleRowOfBits = frame == FRAME_SAMPLE_BASED && t == INPUT_TYPE_BITS && d == 2 && c > 1;
    if ((sampleRowOfBits && knownQ != q) || knownP != p) {
        setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
    }
}
