// Helpers shared by the two dimension-negotiation methods.
#include "block/dimensions.h"

#include "block/quarvelmonde.h"

int setMatrixDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port, int rows, int cols) {
    int32_t extents[2];
    DimensionInfo info;
    if (!matrixDescriptor(rows, cols, extents, &info)) {
        setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        return 0;
    }
    return hostAcceptsDims(record, setter, port, &info);
}
