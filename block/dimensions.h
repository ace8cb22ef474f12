// Helpers shared by the two dimension-negotiation methods, and the one way the
// block calls the host's acceptance operations.
#ifndef QUARVELMONDE_BLOCK_DIMENSIONS_H
#define QUARVELMONDE_BLOCK_DIMENSIONS_H

#include <cstdint>

#include "host/block_record.h"

// Extent k of a descriptor whose dimension count is taken as `numDims`; 0 when
// k is beyond that count, or beyond what the descriptor itself holds.
inline int32_t extentOf(const DimensionInfo* info, int32_t numDims, int k) {
    if (info == nullptr || info->dims == nullptr || numDims <= k || info->numDims <= k) return 0;
    return info->dims[k];
}

// Extent k of a port entry's settled dimensions; 0 beyond its dimension count.
inline int32_t portExtent(const int32_t* dims, int32_t numDims, int k) {
    return (dims == nullptr || numDims <= k) ? 0 : dims[k];
}

// a × b into *product, false when it does not fit a signed 32-bit int.
inline bool multiplyFits(int32_t a, int32_t b, int32_t* product) {
    const int64_t p = static_cast<int64_t>(a) * b;
    if (p < INT32_MIN || p > INT32_MAX) return false;
    *product = static_cast<int32_t>(p);
    return true;
}

// Builds the matrix descriptor {rows, cols}: width rows × cols, or -1 when an
// extent is -1. False when the product does not fit.
inline bool matrixDescriptor(int32_t rows, int32_t cols, int32_t extents[2], DimensionInfo* info) {
    int32_t width = -1;
    if (rows != -1 && cols != -1 && !multiplyFits(rows, cols, &width)) return false;
    extents[0] = rows;
    extents[1] = cols;
    *info = DYNAMIC_DIMS;
    info->width = width;
    info->numDims = 2;
    info->dims = extents;
    return true;
}

// The host's acceptance operation for one side (ModelInfo::setInputPortDims or
// setOutputPortDims) called with (record, port, info): its answer, 0 for a
// refusal, or 1 when the host has none.
inline int hostAcceptsDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port,
                           const DimensionInfo* info) {
    const ModelInfo* model = record->modelInfo;
    if (model == nullptr || model->*setter == nullptr) return 1;
    return (model->*setter)(record, port, info);
}

// A one-dimensional descriptor of `width` handed to the host.
inline int setVectorDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port, int width) {
    DimensionInfo info = DYNAMIC_DIMS;
    info.width = width;
    info.numDims = 1;
    info.dims = &info.width;  // the single extent is the width itself
    return hostAcceptsDims(record, setter, port, &info);
}

// A rows × cols descriptor handed to the host; a product beyond a signed
// 32-bit int fails the propagation without calling the host.
int setMatrixDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port, int rows, int cols);

// ---- The opening both dimension methods share ----

// The port whose proposal a dimension method judges.
enum class ProposedPort { INPUT, OUTPUT };

// What a dimension method knows once the proposal is accepted, in the
// symbols both methods use:
//   n, t       number of bits and input type, read afresh
//   frame      the input port's frame flag (each method has its own rule for
//              an inherited one)
//   w, d       width and dimension count of the proposed port as acceptance
//              left them
//   r, c       the proposal's first and second extents, 0 beyond d
// The methods bind each member by name, to a symbol of the same name.
struct Negotiation {
    const InputPortEntry* in;
    const OutputPortEntry* out;
    int frame;
    int32_t w, d, r, c;
    int n, t;
};

// Hands the proposal to the host's acceptance for `proposed` and reads what
// the method needs, in this order; false when the method ends here: the
// host refused (no message), the record has no port entries or neither port
// is connected (no message), the proposal is neither 1-D nor 2-D
// (`notOneOrTwoDMessage` stored), or a parameter is unusable (its message
// stored).
bool openNegotiation(BlockRecord* record, ProposedPort proposed, int port, const DimensionInfo* proposal,
                     const char* notOneOrTwoDMessage, Negotiation* negotiation);

#endif
