// Helpers shared by the two dimension-negotiation methods, and their opening.
#include "block/dimensions.h"

#include "block/parameters.h"
#include "block/quarvelmonde.h"

// Hands a matrix descriptor to the host, or collects what a dimension method needs before it
// judges a proposal. The opening asks the host first, because the port entry's width and dimension
// count are read as acceptance left them. A false return can leave the negotiation partly filled,
// so callers must stop there.
int setMatrixDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port, int rows, int cols) {
    int32_t extents[2];
    DimensionInfo info;
    if (!matrixDescriptor(rows, cols, extents, &info)) {
        setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        return 0;
    }
    return hostAcceptsDims(record, setter, port, &info);
}

bool openNegotiation(BlockRecord* record, ProposedPort proposed, int port, const DimensionInfo* proposal,
                     const char* notOneOrTwoDMessage, Negotiation* negotiation) {
    const bool input = proposed == ProposedPort::INPUT;
    if (hostAcceptsDims(record, input ? &ModelInfo::setInputPortDims : &ModelInfo::setOutputPortDims, port,
                        proposal) == 0) {
        return false;
    }
    if (record->inputPorts == nullptr || record->outputPorts == nullptr) return false;
    Negotiation& g = *negotiation;
    g.in = &record->inputPorts[0];
    g.out = &record->outputPorts[0];
    if (!g.in->connected && !g.out->connected) return false;

    g.frame = frameFlagAt(g.in->attributes, INPUT_FRAME_SHIFT);
    g.w = input ? g.in->width : g.out->width;
    g.d = input ? g.in->numDims : g.out->numDims;
    // The count comes from the port entry but the extents from the proposal: a 1-D proposal of 6
    // gives r = 6 and c = 0.
    g.r = extentOf(proposal, g.d, 0);
    g.c = extentOf(proposal, g.d, 1);

    if (g.d != 1 && g.d != 2) {
        setErrorStatus(record, notOneOrTwoDMessage);
        return false;
    }
    return readValidatedParameters(record, &g.n, &g.t);
}
