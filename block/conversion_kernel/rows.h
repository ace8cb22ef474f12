// The rows of the conversion as data: every kernel family by name, what each
// hands the groups its blocks leave to, and the selection table of each
// module the project ships. Plain data, compiled by every build whatever its
// target, so that every module's table is checked in every build; the table
// of the module being built (BUILT_TABLE) is the one selection.cpp turns
// into kernels.
//
// A row serves one direction, on one instruction-set level, N = firstBits to
// lastBits, with the kernels of one family. On a processor each N takes the
// row of the highest level it runs (a row of a lower level serves it where
// no higher one does); a row of one processor family takes the place of
// the row of every processor at its level for that family. rows.txt shows
// these tables as a reader wants them, printed from them by print_rows
// (tools/print_rows.cpp); a test compares the two.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_ROWS_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_ROWS_H

#include <array>
#include <cstddef>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/targets.h"

namespace conversion {

enum class Direction { INTEGERS_IN, BITS_IN };

// In order: each needs the one before it. AVX512 stands for F, BW, DQ and VL
// together.
enum class InstructionSet { BASELINE, AVX, AVX2, AVX512 };
inline constexpr int INSTRUCTION_SET_COUNT = 4;

// Processor families whose rows differ where no row is within 5 % of the
// fastest on every processor measured. A row of ANY serves every processor;
// a processor of ANY is one without rows of its own. AMD_ZEN: AMD families
// 17h to 19h (Zen to Zen 4, whose vector units are at most 256 bits wide);
// AMD_ZEN5: AMD from family 1Ah (Zen 5, 512-bit units) on
// (processorFamilyFor, selection.h).
enum class ProcessorFamily { ANY, AMD_ZEN, AMD_ZEN5 };
inline constexpr int PROCESSOR_FAMILY_COUNT = 3;

constexpr const char* processorFamilyName(ProcessorFamily family) {
    switch (family) {
        case ProcessorFamily::ANY: return "any";
        case ProcessorFamily::AMD_ZEN: return "amd_zen";
        case ProcessorFamily::AMD_ZEN5: return "amd_zen5";
    }
    return "any";
}

// The families of kernels, one kernel per N they serve (kernels.h declares
// their objects, the instruction-set sources define them).
enum class FamilyId {
    INTEGERS_IN_ONE_BIT_CHUNKS,
    INTEGERS_IN_NIBBLE_BLOCKS,
    BITS_IN_SSE2_FOUR_GROUPS,
    BITS_IN_SSE2_BY_BYTES,
    BITS_IN_ONE_AT_A_TIME,
    INTEGERS_IN_AVX_NIBBLE_BLOCKS,
    BITS_IN_AVX_FOUR_GROUPS,
    BITS_IN_AVX_BY_BYTES,
    INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK,
    INTEGERS_IN_AVX2_SHIFT_BLEND,
    BITS_IN_AVX2_EIGHT_GROUPS,
    BOTH_WAYS_AVX512_ONE_BIT,
    INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS,
    BITS_IN_AVX512_TWO_BITS,
    BITS_IN_AVX512_EIGHT_GROUPS,
    NONE,  // no family: the end of a list of tails
};
inline constexpr int FAMILY_COUNT = static_cast<int>(FamilyId::NONE);

// For N = firstBits to lastBits, a family's kernel hands what its blocks
// leave (and a call shorter than a block) to `family`'s kernel for the same
// N, through that family's table. A family without tails finishes its own.
struct Tail {
    int firstBits;
    int lastBits;
    FamilyId family;
};

struct FamilyInfo {
    FamilyId id;
    const char* name;      // as reports and tests print it
    Direction direction;   // of its kernels; at N = 1 either way, for there the two conversions are one
    InstructionSet level;  // the instructions its kernels use
    int firstBits;         // it has kernels for N = firstBits to lastBits
    int lastBits;
    Tail tails[2];  // in order of N; the unused ones name NONE
};

inline constexpr Tail NO_TAIL = {0, 0, FamilyId::NONE};

// In FamilyId's order: each family's id and name, then its direction,
// level, range of N and tails.
// clang-format off
inline constexpr FamilyInfo FAMILIES[FAMILY_COUNT] = {
    // baseline.cpp: x86-64, and SSE2 on 32-bit Windows; portable C++ elsewhere.
    {FamilyId::INTEGERS_IN_ONE_BIT_CHUNKS, "one_bit_chunks",
        Direction::INTEGERS_IN, InstructionSet::BASELINE, 1, 1, {NO_TAIL, NO_TAIL}},
    {FamilyId::INTEGERS_IN_NIBBLE_BLOCKS, "nibble_blocks",
        Direction::INTEGERS_IN, InstructionSet::BASELINE, 2, MAX_NUM_BITS, {NO_TAIL, NO_TAIL}},
    {FamilyId::BITS_IN_SSE2_FOUR_GROUPS, "sse2_four_groups",
        Direction::BITS_IN, InstructionSet::BASELINE, 1, 7, {NO_TAIL, NO_TAIL}},
    {FamilyId::BITS_IN_SSE2_BY_BYTES, "sse2_by_bytes",
        Direction::BITS_IN, InstructionSet::BASELINE, 8, MAX_NUM_BITS, {NO_TAIL, NO_TAIL}},
    // portable.cpp: bits in without SSE2.
    {FamilyId::BITS_IN_ONE_AT_A_TIME, "one_at_a_time",
        Direction::BITS_IN, InstructionSet::BASELINE, 1, MAX_NUM_BITS, {NO_TAIL, NO_TAIL}},
    // avx.cpp
    {FamilyId::INTEGERS_IN_AVX_NIBBLE_BLOCKS, "avx_nibble_blocks",
        Direction::INTEGERS_IN, InstructionSet::AVX, 2, MAX_NUM_BITS, {NO_TAIL, NO_TAIL}},
    {FamilyId::BITS_IN_AVX_FOUR_GROUPS, "avx_four_groups",
        Direction::BITS_IN, InstructionSet::AVX, 1, 7, {NO_TAIL, NO_TAIL}},
    {FamilyId::BITS_IN_AVX_BY_BYTES, "avx_by_bytes",
        Direction::BITS_IN, InstructionSet::AVX, 8, MAX_NUM_BITS, {NO_TAIL, NO_TAIL}},
    // avx2.cpp
    {FamilyId::INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK, "avx2_four_to_a_block",
        Direction::INTEGERS_IN, InstructionSet::AVX2, 1, 10, {NO_TAIL, NO_TAIL}},
    {FamilyId::INTEGERS_IN_AVX2_SHIFT_BLEND, "avx2_shift_blend",
        Direction::INTEGERS_IN, InstructionSet::AVX2, 11, MAX_NUM_BITS, {NO_TAIL, NO_TAIL}},
    {FamilyId::BITS_IN_AVX2_EIGHT_GROUPS, "avx2_eight_groups",
        Direction::BITS_IN, InstructionSet::AVX2, 8, MAX_NUM_BITS,
        {{8, MAX_NUM_BITS, FamilyId::BITS_IN_AVX_BY_BYTES}, NO_TAIL}},
    // avx512.cpp
    {FamilyId::BOTH_WAYS_AVX512_ONE_BIT, "avx512_one_bit",
        Direction::INTEGERS_IN, InstructionSet::AVX512, 1, 1,
        {{1, 1, FamilyId::INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK}, NO_TAIL}},
    {FamilyId::INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS, "avx512_rotations_or_byte_tests",
        Direction::INTEGERS_IN, InstructionSet::AVX512, 2, MAX_NUM_BITS,
        {{2, 10, FamilyId::INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK},
         {11, MAX_NUM_BITS, FamilyId::INTEGERS_IN_AVX2_SHIFT_BLEND}}},
    {FamilyId::BITS_IN_AVX512_TWO_BITS, "avx512_two_bits",
        Direction::BITS_IN, InstructionSet::AVX512, 2, 2, {{2, 2, FamilyId::BITS_IN_AVX_FOUR_GROUPS}, NO_TAIL}},
    {FamilyId::BITS_IN_AVX512_EIGHT_GROUPS, "avx512_eight_groups",
        Direction::BITS_IN, InstructionSet::AVX512, 3, MAX_NUM_BITS,
        {{3, 7, FamilyId::BITS_IN_AVX_FOUR_GROUPS}, {8, MAX_NUM_BITS, FamilyId::BITS_IN_AVX_BY_BYTES}}},
};
// clang-format on

constexpr const FamilyInfo& familyInfo(FamilyId id) { return FAMILIES[static_cast<int>(id)]; }

// The family that `id`'s kernel for N hands its leftovers to; NONE when it
// finishes them itself.
constexpr FamilyId tailFamily(FamilyId id, int numBits) {
    for (const Tail& tail : familyInfo(id).tails) {
        if (tail.family != FamilyId::NONE && tail.firstBits <= numBits && numBits <= tail.lastBits) return tail.family;
    }
    return FamilyId::NONE;
}

struct TableRow {
    Direction direction;
    InstructionSet level;
    int firstBits;  // the row serves N = firstBits to lastBits
    int lastBits;
    FamilyId family;
    // The processors it serves; a row of one family takes the place of the
    // ANY row of its level for those N.
    ProcessorFamily processors = ProcessorFamily::ANY;
};

// The modules' tables, in the parts they share and the rows where they
// differ. Each exception to "the highest level's own family" says where it
// was measured.
inline constexpr TableRow INTEGERS_IN_ROWS[] = {
    {Direction::INTEGERS_IN, InstructionSet::AVX512, 1, 1, FamilyId::BOTH_WAYS_AVX512_ONE_BIT},
    // The rotations or byte tests from N = 2, on AMD processors too: on an EPYC Zen 5 at
    // N = 29-31 within 5 % of the AVX2 shifts and blends at W >= 4096 and
    // 0.69-0.95 of their time at W = 64, in every module (bench/perf/).
    {Direction::INTEGERS_IN, InstructionSet::AVX512, 2, MAX_NUM_BITS,
     FamilyId::INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS},
    // Four to a block, N stores a block, at N = 1-10, where on an EPYC Zen 5
    // it measured 1.06-1.38 x faster than the shifts and blends and the AVX
    // nibble blocks at N = 4-10 (bench/perf/); above, the shifts and blends,
    // within 5 % of it there.
    {Direction::INTEGERS_IN, InstructionSet::AVX2, 1, 10, FamilyId::INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK},
    {Direction::INTEGERS_IN, InstructionSet::AVX2, 11, MAX_NUM_BITS, FamilyId::INTEGERS_IN_AVX2_SHIFT_BLEND},
    // N = 1 is the same conversion either way (0.0, -0.0 or 1.0 in, +0.0 or
    // 1.0 out): the AVX bits-in kernel's chunks, 1.5-1.7 x the copy limit
    // where the baseline's were 2.2-3.7 x.
    {Direction::INTEGERS_IN, InstructionSet::AVX, 1, 1, FamilyId::BITS_IN_AVX_FOUR_GROUPS},
    {Direction::INTEGERS_IN, InstructionSet::AVX, 2, MAX_NUM_BITS, FamilyId::INTEGERS_IN_AVX_NIBBLE_BLOCKS},
    {Direction::INTEGERS_IN, InstructionSet::BASELINE, 1, 1, FamilyId::INTEGERS_IN_ONE_BIT_CHUNKS},
    {Direction::INTEGERS_IN, InstructionSet::BASELINE, 2, MAX_NUM_BITS, FamilyId::INTEGERS_IN_NIBBLE_BLOCKS},
};

// Bits in, but at the AVX2 level.
inline constexpr TableRow BITS_IN_ROWS[] = {
    {Direction::BITS_IN, InstructionSet::AVX512, 1, 1, FamilyId::BOTH_WAYS_AVX512_ONE_BIT},
    {Direction::BITS_IN, InstructionSet::AVX512, 2, 2, FamilyId::BITS_IN_AVX512_TWO_BITS},
    {Direction::BITS_IN, InstructionSet::AVX512, 3, MAX_NUM_BITS, FamilyId::BITS_IN_AVX512_EIGHT_GROUPS},
    {Direction::BITS_IN, InstructionSet::AVX, 1, 7, FamilyId::BITS_IN_AVX_FOUR_GROUPS},
    {Direction::BITS_IN, InstructionSet::AVX, 8, MAX_NUM_BITS, FamilyId::BITS_IN_AVX_BY_BYTES},
    {Direction::BITS_IN, InstructionSet::BASELINE, 1, 7, FamilyId::BITS_IN_SSE2_FOUR_GROUPS},
    {Direction::BITS_IN, InstructionSet::BASELINE, 8, MAX_NUM_BITS, FamilyId::BITS_IN_SSE2_BY_BYTES},
};

// Bits in at AVX2, where the modules differ: N = 1-7 the AVX four groups
// (BITS_IN_ROWS), 1.08-1.58 x faster than the eight groups at every N and W on
// an EPYC Zen 5 (bench/perf/); on an EPYC Zen 3 the older four groups were
// already as fast or faster in most of these cells (shared perf figures,
// each N but 3 and 4 at W >= 4096 natively); from N = 8 the eight
// groups, but the AVX by-bytes row at N = 24 on x86-64 and at N = 16 in the
// 32-bit DLL, measured faster on an Intel and an AMD processor alike (in
// the 32-bit DLL with eight groups that held their accumulators in memory).
//
// On AMD the AVX by-bytes row takes N = 25 and 26 at x86-64: fastest, or
// within 5 % of it, on both AMD processors measured, the eight groups
// 0.98-1.11 x their time there (EPYC Zen 3 at ff165ad, shared perf figures;
// EPYC Zen 5, bench/perf/), while the Intel Xeon the rows were chosen on
// took the eight groups there. At N = 16 the two disagree: on the Zen 3 the
// eight groups took 1.11-1.17 x the by-bytes row's time, on the Zen 5 the
// by-bytes row 1.05-1.08 x theirs, so Zen to Zen 4 take the by-bytes row and
// Zen 5 the eight groups.
inline constexpr TableRow X86_64_AVX2_BITS_IN_ROWS[] = {
    {Direction::BITS_IN, InstructionSet::AVX2, 8, 23, FamilyId::BITS_IN_AVX2_EIGHT_GROUPS},
    {Direction::BITS_IN, InstructionSet::AVX2, 25, MAX_NUM_BITS, FamilyId::BITS_IN_AVX2_EIGHT_GROUPS},
    {Direction::BITS_IN, InstructionSet::AVX2, 16, 16, FamilyId::BITS_IN_AVX_BY_BYTES, ProcessorFamily::AMD_ZEN},
    {Direction::BITS_IN, InstructionSet::AVX2, 25, 26, FamilyId::BITS_IN_AVX_BY_BYTES, ProcessorFamily::AMD_ZEN},
    {Direction::BITS_IN, InstructionSet::AVX2, 25, 26, FamilyId::BITS_IN_AVX_BY_BYTES, ProcessorFamily::AMD_ZEN5},
};
// In the 32-bit DLL on AMD: the eight groups at N = 16 too, 0.81-0.97 of the
// by-bytes row's time on an EPYC Zen 5 (every W; bench/perf/), and on Zen to
// Zen 4 the by-bytes row at N = 8, 1.17 x faster than the eight groups on an
// EPYC Zen 3 (natively: its 32-bit figures are of the eight groups that kept
// their accumulators in memory) and within 5 % of them on the Zen 5, which
// takes the eight groups there.
inline constexpr TableRow X86_32_AVX2_BITS_IN_ROWS[] = {
    {Direction::BITS_IN, InstructionSet::AVX2, 8, 15, FamilyId::BITS_IN_AVX2_EIGHT_GROUPS},
    {Direction::BITS_IN, InstructionSet::AVX2, 17, MAX_NUM_BITS, FamilyId::BITS_IN_AVX2_EIGHT_GROUPS},
    {Direction::BITS_IN, InstructionSet::AVX2, 8, 8, FamilyId::BITS_IN_AVX_BY_BYTES, ProcessorFamily::AMD_ZEN},
    {Direction::BITS_IN, InstructionSet::AVX2, 16, 16, FamilyId::BITS_IN_AVX2_EIGHT_GROUPS, ProcessorFamily::AMD_ZEN},
    {Direction::BITS_IN, InstructionSet::AVX2, 16, 16, FamilyId::BITS_IN_AVX2_EIGHT_GROUPS, ProcessorFamily::AMD_ZEN5},
};

// A build for another processor (no shipped module): the baseline only, bits
// in without SSE2.
inline constexpr TableRow PORTABLE_ROWS[] = {
    {Direction::INTEGERS_IN, InstructionSet::BASELINE, 1, 1, FamilyId::INTEGERS_IN_ONE_BIT_CHUNKS},
    {Direction::INTEGERS_IN, InstructionSet::BASELINE, 2, MAX_NUM_BITS, FamilyId::INTEGERS_IN_NIBBLE_BLOCKS},
    {Direction::BITS_IN, InstructionSet::BASELINE, 1, MAX_NUM_BITS, FamilyId::BITS_IN_ONE_AT_A_TIME},
};

// The rows of `parts`, one after another.
template <size_t A, size_t B, size_t C>
constexpr std::array<TableRow, A + B + C> joined(const TableRow (&a)[A], const TableRow (&b)[B],
                                                 const TableRow (&c)[C]) {
    std::array<TableRow, A + B + C> rows{};
    size_t k = 0;
    for (const TableRow& row : a) rows[k++] = row;
    for (const TableRow& row : b) rows[k++] = row;
    for (const TableRow& row : c) rows[k++] = row;
    return rows;
}

inline constexpr auto X86_64_ROWS = joined(INTEGERS_IN_ROWS, X86_64_AVX2_BITS_IN_ROWS, BITS_IN_ROWS);
inline constexpr auto X86_32_ROWS = joined(INTEGERS_IN_ROWS, X86_32_AVX2_BITS_IN_ROWS, BITS_IN_ROWS);

struct ModuleTable {
    const char* module;  // the module file it is built into
    const TableRow* rows;
    size_t count;
};

template <size_t COUNT>
constexpr ModuleTable moduleTable(const char* module, const TableRow (&rows)[COUNT]) {
    return {module, rows, COUNT};
}
template <size_t COUNT>
constexpr ModuleTable moduleTable(const char* module, const std::array<TableRow, COUNT>& rows) {
    return {module, rows.data(), COUNT};
}

// The shipped modules, and the build for other processors.
inline constexpr ModuleTable MODULE_TABLES[] = {
    moduleTable("quarvelmonde.mex", X86_64_ROWS),
    moduleTable("quarvelmonde.mexw64", X86_64_ROWS),
    moduleTable("quarvelmonde.mexw32", X86_32_ROWS),
    moduleTable("portable", PORTABLE_ROWS),
};

// The table of the module this build makes.
#if defined(QUARVELMONDE_TARGET_X86_64) && defined(_WIN32)
inline constexpr const ModuleTable& BUILT_TABLE = MODULE_TABLES[1];
#elif defined(QUARVELMONDE_TARGET_X86_64)
inline constexpr const ModuleTable& BUILT_TABLE = MODULE_TABLES[0];
#elif defined(QUARVELMONDE_TARGET_X86_32)
inline constexpr const ModuleTable& BUILT_TABLE = MODULE_TABLES[2];
#else
inline constexpr const ModuleTable& BUILT_TABLE = MODULE_TABLES[3];
#endif

// The index of the row of `table` that serves N in `direction` on a
// processor of `level`: the highest level's row at or below it that serves
// N; -1 when none does. (An index, not a pointer: a sanitizing build cannot
// compare addresses while it evaluates a constant.)
// On a processor of `processors`, a row of that family beats the ANY row of
// the same level.
constexpr int rowIndexServing(const ModuleTable& table, Direction direction, InstructionSet level, int numBits,
                              ProcessorFamily processors = ProcessorFamily::ANY) {
    int best = -1;
    for (size_t r = 0; r < table.count; ++r) {
        const TableRow& row = table.rows[r];
        if (row.direction != direction || row.level > level || row.firstBits > numBits || numBits > row.lastBits ||
            (row.processors != ProcessorFamily::ANY && row.processors != processors)) {
            continue;
        }
        const bool better = best < 0 || row.level > table.rows[best].level ||
                            (row.level == table.rows[best].level && row.processors != ProcessorFamily::ANY);
        if (better) best = static_cast<int>(r);
    }
    return best;
}

// That row; null when none serves N.
constexpr const TableRow* rowServing(const ModuleTable& table, Direction direction, InstructionSet level, int numBits,
                                     ProcessorFamily processors = ProcessorFamily::ANY) {
    const int index = rowIndexServing(table, direction, level, numBits, processors);
    return index < 0 ? nullptr : &table.rows[index];
}

constexpr const char* instructionSetName(InstructionSet instructionSet) {
    switch (instructionSet) {
        case InstructionSet::BASELINE: return "baseline";
        case InstructionSet::AVX: return "avx";
        case InstructionSet::AVX2: return "avx2";
        case InstructionSet::AVX512: return "avx512";
    }
    return "baseline";
}

constexpr const char* directionName(Direction direction) {
    return direction == Direction::INTEGERS_IN ? "integers_in" : "bits_in";
}

// Every table's rows serve only N their family has kernels for, never with
// a family above their level, at most one row per direction, level and N,
// and the baseline serves every N both ways; every family's tails lie in
// its range and name a family of its level or below with kernels for them.
constexpr bool tableIsSound(const ModuleTable& table) {
    for (size_t r = 0; r < table.count; ++r) {
        const TableRow& row = table.rows[r];
        const FamilyInfo& family = familyInfo(row.family);
        if (row.family == FamilyId::NONE || family.level > row.level || row.firstBits < family.firstBits ||
            row.lastBits > family.lastBits || row.firstBits > row.lastBits) {
            return false;
        }
        for (size_t o = 0; o < r; ++o) {
            const TableRow& other = table.rows[o];
            if (other.direction == row.direction && other.level == row.level && other.processors == row.processors &&
                other.firstBits <= row.lastBits && row.firstBits <= other.lastBits) {
                return false;
            }
        }
    }
    for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
        for (int n = MIN_NUM_BITS; n <= MAX_NUM_BITS; ++n) {
            if (rowIndexServing(table, direction, InstructionSet::BASELINE, n) < 0) return false;
        }
    }
    return true;
}

constexpr bool familiesAreSound() {
    for (int f = 0; f < FAMILY_COUNT; ++f) {
        const FamilyInfo& family = FAMILIES[f];
        if (static_cast<int>(family.id) != f) return false;
        for (const Tail& tail : family.tails) {
            if (tail.family == FamilyId::NONE) continue;
            const FamilyInfo& to = familyInfo(tail.family);
            if (tail.firstBits < family.firstBits || tail.lastBits > family.lastBits || to.level > family.level ||
                tail.firstBits < to.firstBits || tail.lastBits > to.lastBits) {
                return false;
            }
        }
    }
    return true;
}

static_assert(familiesAreSound(), "each family in its place, its tails within its range and level");
static_assert(tableIsSound(MODULE_TABLES[0]) && tableIsSound(MODULE_TABLES[1]) && tableIsSound(MODULE_TABLES[2]) &&
                  tableIsSound(MODULE_TABLES[3]),
              "every module's table serves each N once per level, with families that have its kernels");

}  // namespace conversion

#endif
