// Built with the kernel sources against the emulation, where `conversion`
// names emulated_conversion (tests/emulation/CMakeLists.txt).
#include "tests/emulation/emulated_rows.h"

#include "block/conversion_kernel/selection.h"
#include "tests/emulation/intrinsics.h"

namespace emulated_rows {

std::vector<Row> rows() {
    size_t count = 0;
    const conversion::SelectionRow* table = conversion::selectionRows(&count);
    std::vector<Row> above;
    for (size_t i = 0; i < count; ++i) {
        const conversion::SelectionRow& r = table[i];
        if (r.instructionSet == conversion::InstructionSet::BASELINE) continue;
        above.push_back({static_cast<int>(r.direction), static_cast<int>(r.instructionSet), r.firstBits, r.lastBits,
                         r.kernels, static_cast<int>(r.family), static_cast<int>(r.processors)});
    }
    return above;
}

Kernel selectedKernel(int direction, int instructionSet, int numBits, int processors) {
    return conversion::selectedKernel(static_cast<conversion::Direction>(direction),
                                      static_cast<conversion::InstructionSet>(instructionSet), numBits,
                                      static_cast<conversion::ProcessorFamily>(processors));
}

std::vector<int> vectorStoresPerElement(Kernel kernel, const double* in, std::ptrdiff_t count, double* out,
                                        size_t outSize) {
    std::vector<int> counts(outSize, 0);
    emulation::StoreWatch& watch = emulation::storeWatch();
    watch = {reinterpret_cast<uintptr_t>(out), outSize, counts.data()};
    kernel(in, count, out);
    watch = {};
    return counts;
}

}  // namespace emulated_rows
