// Prints the selection table of every module (block/conversion_kernel/rows.h)
// as a reader wants it: per module, direction and instruction-set level,
// each range of N with the row that serves it (its family, and the level of
// the row when a lower one serves) and the tails that family hands its
// leftovers to; then the ranges where a processor family takes rows of its
// own. Its output is block/conversion_kernel/rows.txt, which a test
// compares with it.
//   print_rows
#include <cstdio>
#include <string>

#include "block/conversion_kernel/rows.h"

namespace {

using conversion::Direction;
using conversion::FamilyId;
using conversion::InstructionSet;
using conversion::TableRow;

std::string range(int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// The tails of `family` within N = first to last.
std::string tailsWithin(FamilyId family, int first, int last) {
    std::string text;
    for (const conversion::Tail& tail : conversion::familyInfo(family).tails) {
        if (tail.family == FamilyId::NONE || tail.lastBits < first || tail.firstBits > last) continue;
        text += text.empty() ? ", tails to " : "; ";
        text += "N = " +
                range(tail.firstBits < first ? first : tail.firstBits, tail.lastBits > last ? last : tail.lastBits) +
                " " + conversion::familyInfo(tail.family).name;
    }
    return text;
}

// The ranges of N whose row on `processors` is `wanted` (true: the same row
// as every processor's, false: another one), each with its row.
void printRanges(const conversion::ModuleTable& table, Direction direction, InstructionSet set,
                 conversion::ProcessorFamily processors) {
    const bool own = processors != conversion::ProcessorFamily::ANY;
    for (int n = MIN_NUM_BITS; n <= MAX_NUM_BITS;) {
        const TableRow* row = conversion::rowServing(table, direction, set, n, processors);
        const bool differs = row != conversion::rowServing(table, direction, set, n);
        int last = n;
        while (last < MAX_NUM_BITS && conversion::rowServing(table, direction, set, last + 1, processors) == row)
            ++last;
        if (!own || differs) {
            const std::string from =
                row->level == set ? "" : std::string(" (the ") + conversion::instructionSetName(row->level) + " row)";
            const std::string on = own ? std::string(", on ") + conversion::processorFamilyName(processors) : "";
            std::printf("    N = %-6s %s%s%s%s\n", range(n, last).c_str(), conversion::familyInfo(row->family).name,
                        from.c_str(), on.c_str(), tailsWithin(row->family, n, last).c_str());
        }
        n = last + 1;
    }
}

void printModule(const conversion::ModuleTable& table) {
    std::printf("%s\n", table.module);
    for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
        for (int level = conversion::INSTRUCTION_SET_COUNT - 1; level >= 0; --level) {
            const auto set = static_cast<InstructionSet>(level);
            std::printf("  %s at %s\n", conversion::directionName(direction), conversion::instructionSetName(set));
            for (int f = 0; f < conversion::PROCESSOR_FAMILY_COUNT; ++f) {
                printRanges(table, direction, set, static_cast<conversion::ProcessorFamily>(f));
            }
        }
    }
}

}  // namespace

int main() {
    std::printf(
        "# The kernel rows of each module, per direction and instruction-set level:\n"
        "# each range of N, the family that serves it, and the families it hands\n"
        "# what its blocks leave to; then, marked, the ranges where a processor family\n"
        "# takes rows of its own. Printed by print_rows from rows.h.\n");
    for (const conversion::ModuleTable& table : conversion::MODULE_TABLES) {
        std::printf("\n");
        printModule(table);
    }
    return 0;
}
