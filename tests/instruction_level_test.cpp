// The level the module chooses its kernel rows by: a pure function of the
// processor's CPUID and XCR0 words, over made-up processors; the level read
// from this processor against the compiler's own account of it; and the
// override, read once when the module loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/conversion_kernel/selection.h"
#include "tests/compiler_level.h"

namespace {

using conversion::InstructionSet;
using conversion::ProcessorWords;

// Leaf 1 ECX.
constexpr uint32_t OSXSAVE = 1u << 27, AVX = 1u << 28;
// Leaf 7 EBX.
constexpr uint32_t AVX2 = 1u << 5, F = 1u << 16, DQ = 1u << 17, BW = 1u << 30, VL = 1u << 31;
constexpr uint32_t AVX512 = F | DQ | BW | VL;
// XCR0: x87, SSE, the upper YMM halves; the mask registers, the upper ZMM
// halves, ZMM16-31.
constexpr uint64_t X87 = 1, SSE = 2, YMM = 4, OPMASK = 1u << 5, ZMM_HI256 = 1u << 6, HI16_ZMM = 1u << 7;
constexpr uint64_t SAVES_ZMM = X87 | SSE | YMM | OPMASK | ZMM_HI256 | HI16_ZMM;

constexpr ProcessorWords AVX512_PROCESSOR = {0x16, OSXSAVE | AVX, AVX2 | AVX512, SAVES_ZMM};

ProcessorWords with(ProcessorWords words, uint32_t clearEcx, uint32_t clearEbx, uint64_t clearXcr0) {
    words.leaf1Ecx &= ~clearEcx;
    words.leaf7Ebx &= ~clearEbx;
    words.xcr0 &= ~clearXcr0;
    return words;
}

struct ProcessorCase {
    const char* name;
    ProcessorWords words;
    InstructionSet expected;
};

class MadeUpProcessors : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(MadeUpProcessors, GetTheLevelTheirWordsAllow) {
    EXPECT_EQ(conversion::instructionSetFor(GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, MadeUpProcessors,
    ::testing::Values(
        ProcessorCase{"avx512_everything", AVX512_PROCESSOR, InstructionSet::AVX512},
        ProcessorCase{"avx2_no_avx512", with(AVX512_PROCESSOR, 0, AVX512, 0), InstructionSet::AVX2},
        ProcessorCase{"avx_only", with(AVX512_PROCESSOR, 0, AVX2 | AVX512, 0), InstructionSet::AVX},
        ProcessorCase{"nothing", {1, 0, 0, 0}, InstructionSet::BASELINE},
        // The system's part: XSAVE turned on, and the registers' state saved.
        ProcessorCase{"no_osxsave", with(AVX512_PROCESSOR, OSXSAVE, 0, 0), InstructionSet::BASELINE},
        ProcessorCase{"no_osxsave_and_a_stale_xcr0", {0x16, AVX, AVX2 | AVX512, SAVES_ZMM}, InstructionSet::BASELINE},
        ProcessorCase{"saves_xmm_only", with(AVX512_PROCESSOR, 0, 0, YMM | OPMASK | ZMM_HI256 | HI16_ZMM),
                      InstructionSet::BASELINE},
        ProcessorCase{"saves_ymm_but_not_sse", with(AVX512_PROCESSOR, 0, 0, SSE), InstructionSet::BASELINE},
        ProcessorCase{"saves_ymm_not_zmm", with(AVX512_PROCESSOR, 0, 0, OPMASK | ZMM_HI256 | HI16_ZMM),
                      InstructionSet::AVX2},
        ProcessorCase{"no_mask_state", with(AVX512_PROCESSOR, 0, 0, OPMASK), InstructionSet::AVX2},
        ProcessorCase{"no_upper_zmm_state", with(AVX512_PROCESSOR, 0, 0, ZMM_HI256), InstructionSet::AVX2},
        ProcessorCase{"no_zmm16_31_state", with(AVX512_PROCESSOR, 0, 0, HI16_ZMM), InstructionSet::AVX2},
        ProcessorCase{"xcr0_ignoring_x87", with(AVX512_PROCESSOR, 0, 0, X87), InstructionSet::AVX512},
        // Each instruction bit missing alone.
        ProcessorCase{"no_avx", with(AVX512_PROCESSOR, AVX, 0, 0), InstructionSet::BASELINE},
        ProcessorCase{"avx2_without_avx", {0x16, OSXSAVE, AVX2, SAVES_ZMM}, InstructionSet::BASELINE},
        ProcessorCase{"no_avx2", with(AVX512_PROCESSOR, 0, AVX2, 0), InstructionSet::AVX},
        ProcessorCase{"avx512_without_f", with(AVX512_PROCESSOR, 0, F, 0), InstructionSet::AVX2},
        ProcessorCase{"avx512_without_dq", with(AVX512_PROCESSOR, 0, DQ, 0), InstructionSet::AVX2},
        ProcessorCase{"avx512_without_bw", with(AVX512_PROCESSOR, 0, BW, 0), InstructionSet::AVX2},
        ProcessorCase{"avx512_without_vl", with(AVX512_PROCESSOR, 0, VL, 0), InstructionSet::AVX2},
        // Leaf 7 beyond the largest basic leaf: its words mean nothing.
        ProcessorCase{"leaf_7_absent", {6, OSXSAVE | AVX, ~0u, SAVES_ZMM}, InstructionSet::AVX},
        ProcessorCase{"leaf_7_just_there", {7, OSXSAVE | AVX, AVX2, SAVES_ZMM}, InstructionSet::AVX2}),
    [](const auto& info) { return std::string(info.param.name); });

// The reading of the words, over made-up processors: what each CPUID leaf
// says, and whether XGETBV ran, which faults on a processor whose system has
// not turned XSAVE on.
constexpr uint32_t XSAVE = 1u << 26;

struct MadeUpProcessor {
    uint32_t maxBasicLeaf;
    uint32_t leaf1Ecx;
    uint32_t leaf7Ebx;
    uint64_t xcr0;
};
// The one processor the reader's plain functions see, and what they were asked.
MadeUpProcessor madeUp;
bool xgetbvRan = false;
bool leaf7Read = false;

void madeUpCpuid(uint32_t leaf, uint32_t, uint32_t registers[4]) {
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
    if (leaf == 0) registers[0] = madeUp.maxBasicLeaf;
    if (leaf == 1) registers[2] = madeUp.leaf1Ecx;
    if (leaf == 7) {
        leaf7Read = true;
        registers[1] = madeUp.leaf7Ebx;
    }
}

uint64_t madeUpXgetbv(uint32_t index) {
    xgetbvRan = true;
    return index == 0 ? madeUp.xcr0 : 0;
}

enum class Xgetbv { RUNS, NEVER_RUNS };
enum class Leaf7 { READ, NOT_READ };

struct ReadingCase {
    const char* name;
    MadeUpProcessor processor;
    Xgetbv xgetbv;
    Leaf7 leaf7;
    ProcessorWords words;
};

class ProcessorReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ProcessorReading, RunsXgetbvOnlyUnderOsxsaveAndLeaf7OnlyWhenThere) {
    const ReadingCase& c = GetParam();
    madeUp = c.processor;
    xgetbvRan = leaf7Read = false;
    const ProcessorWords words = conversion::processorWordsFrom({madeUpCpuid, madeUpXgetbv});
    EXPECT_EQ(xgetbvRan, c.xgetbv == Xgetbv::RUNS);
    EXPECT_EQ(leaf7Read, c.leaf7 == Leaf7::READ);
    EXPECT_EQ(words.maxBasicLeaf, c.words.maxBasicLeaf);
    EXPECT_EQ(words.leaf1Ecx, c.words.leaf1Ecx);
    EXPECT_EQ(words.leaf7Ebx, c.words.leaf7Ebx);
    EXPECT_EQ(words.xcr0, c.words.xcr0);
}

INSTANTIATE_TEST_SUITE_P(MadeUpProcessors, ProcessorReading,
                         ::testing::Values(ReadingCase{"osxsave",
                                                       {0x16, XSAVE | OSXSAVE | AVX, AVX2 | AVX512, SAVES_ZMM},
                                                       Xgetbv::RUNS,
                                                       Leaf7::READ,
                                                       {0x16, XSAVE | OSXSAVE | AVX, AVX2 | AVX512, SAVES_ZMM}},
                                           ReadingCase{"xsave_without_osxsave",
                                                       {0x16, XSAVE | AVX, AVX2, SAVES_ZMM},
                                                       Xgetbv::NEVER_RUNS,
                                                       Leaf7::READ,
                                                       {0x16, XSAVE | AVX, AVX2, 0}},
                                           ReadingCase{"leaf_7_beyond_the_last",
                                                       {6, OSXSAVE | AVX, AVX2, SSE | YMM},
                                                       Xgetbv::RUNS,
                                                       Leaf7::NOT_READ,
                                                       {6, OSXSAVE | AVX, 0, SSE | YMM}},
                                           ReadingCase{"no_cpuid_leaves",
                                                       {0, OSXSAVE | AVX, AVX2, SAVES_ZMM},
                                                       Xgetbv::NEVER_RUNS,
                                                       Leaf7::NOT_READ,
                                                       {0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line the module says when QUARVELMONDE_VERBOSE is set: its version and
// module, the level it runs and the processor's, and each range's family at
// that level; cut to the buffer, never past it.
TEST(RowsReport, NamesTheVersionTheLevelAndEachRangesFamily) {
    char line[1024];
    conversion::describeRows(line, sizeof line, InstructionSet::BASELINE, InstructionSet::AVX2);
    const std::string said = line;
    const std::string start =
        std::string(conversion::MODULE_VERSION) + " (" + conversion::BUILT_TABLE.module + "): baseline of avx2 (";
    EXPECT_EQ(said.substr(0, start.size()), start);
    EXPECT_NE(said.find(std::string(conversion::INSTRUCTION_SET_SETTING) + "); integers in: N = 1 one_bit_chunks, "
                                                                           "N = 2-31 nibble_blocks; bits in: N = 1"),
              std::string::npos)
        << said;
    conversion::describeRows(line, sizeof line, InstructionSet::AVX, InstructionSet::AVX);
    EXPECT_NE(std::string(line).find("): avx of avx; integers in: N = 1 avx_four_groups, N = 2-31 avx_nibble_blocks; "
                                     "bits in: N = 1-7 avx_four_groups, N = 8-31 avx_by_bytes"),
              std::string::npos)
        << line;
}

TEST(RowsReport, NamesAProcessorFamilyWithRowsOfItsOwn) {
    char line[1024];
    conversion::describeRows(line, sizeof line, InstructionSet::AVX2, InstructionSet::AVX2,
                             conversion::ProcessorFamily::AMD_ZEN);
    EXPECT_NE(std::string(line).find("): avx2 of avx2 on amd_zen; integers in: N = 1"), std::string::npos) << line;
    conversion::describeRows(line, sizeof line, InstructionSet::AVX512, InstructionSet::AVX512,
                             conversion::ProcessorFamily::AMD_ZEN5);
    EXPECT_NE(std::string(line).find("): avx512 of avx512 on amd_zen5; integers in: N = 1"), std::string::npos) << line;
}

TEST(RowsReport, IsCutToItsBuffer) {
    char line[12];
    std::memset(line, '#', sizeof line);
    conversion::describeRows(line, 10, InstructionSet::AVX2, InstructionSet::AVX2);
    EXPECT_EQ(std::string(line), std::string(conversion::MODULE_VERSION).substr(0, 9));
    EXPECT_EQ(line[10], '#');
}

// The processor family, from the vendor's twelve characters (leaf 0 EBX,
// EDX, ECX) and the family of leaf 1 EAX (base, plus the extended family
// when the base is 15), over made-up processors.
struct FamilyCase {
    const char* name;
    const char* vendor;  // twelve characters
    uint32_t leaf1Eax;
    conversion::ProcessorFamily expected;
};

ProcessorWords wordsOf(const char* vendor, uint32_t leaf1Eax) {
    ProcessorWords words{};
    std::memcpy(words.vendor, vendor, sizeof words.vendor);  // EBX, EDX, ECX, as leaf 0 spells them
    words.leaf1Eax = leaf1Eax;
    return words;
}

class ProcessorFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ProcessorFamilies, AreReadFromTheVendorAndFamily) {
    EXPECT_EQ(conversion::processorFamilyFor(wordsOf(GetParam().vendor, GetParam().leaf1Eax)), GetParam().expected);
}

// Leaf 1 EAX: family = base (bits 8-11), + extended (20-27) when base is 15.
constexpr uint32_t familyWord(uint32_t family) {
    return family < 0xF ? family << 8 : (0xFu << 8) | ((family - 0xF) << 20);
}

INSTANTIATE_TEST_SUITE_P(
    MadeUpProcessors, ProcessorFamilies,
    ::testing::Values(
        FamilyCase{"intel_xeon", "GenuineIntel", familyWord(6) | 0x50654, conversion::ProcessorFamily::ANY},
        FamilyCase{"amd_zen", "AuthenticAMD", familyWord(0x17), conversion::ProcessorFamily::AMD_ZEN},
        FamilyCase{"amd_zen3", "AuthenticAMD", familyWord(0x19) | 0x10, conversion::ProcessorFamily::AMD_ZEN},
        FamilyCase{"amd_zen4", "AuthenticAMD", familyWord(0x19) | 0x10010, conversion::ProcessorFamily::AMD_ZEN},
        FamilyCase{"amd_zen5", "AuthenticAMD", familyWord(0x1A) | 0x20, conversion::ProcessorFamily::AMD_ZEN5},
        FamilyCase{"amd_after_zen5", "AuthenticAMD", familyWord(0x1B), conversion::ProcessorFamily::AMD_ZEN5},
        FamilyCase{"amd_before_zen", "AuthenticAMD", familyWord(0x16), conversion::ProcessorFamily::ANY},
        FamilyCase{"amd_base_family_only", "AuthenticAMD", 0x7u << 8, conversion::ProcessorFamily::ANY},
        FamilyCase{"zen_family_other_vendor", "HygonGenuine", familyWord(0x18), conversion::ProcessorFamily::ANY},
        FamilyCase{"vendor_one_letter_off", "AuthenticAMd", familyWord(0x19), conversion::ProcessorFamily::ANY},
        FamilyCase{"zen5_family_other_vendor", "GenuineIntel", familyWord(0x1A), conversion::ProcessorFamily::ANY},
        FamilyCase{"no_cpuid", "\0\0\0\0\0\0\0\0\0\0\0\0", 0, conversion::ProcessorFamily::ANY}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader takes the vendor in leaf 0's order, EBX, EDX, ECX, and leaf 1's EAX.
TEST(ProcessorReading, TakesTheVendorAndFamilyWords) {
    struct AmdZen3 {
        static void cpuid(uint32_t leaf, uint32_t, uint32_t registers[4]) {
            registers[0] = registers[1] = registers[2] = registers[3] = 0;
            if (leaf == 0) {
                registers[0] = 0x10;
                std::memcpy(&registers[1], "Auth", 4);  // EBX
                std::memcpy(&registers[3], "enti", 4);  // EDX
                std::memcpy(&registers[2], "cAMD", 4);  // ECX
            }
            if (leaf == 1) registers[0] = familyWord(0x19);
        }
        static uint64_t xgetbv(uint32_t) { return 0; }
    };
    const ProcessorWords words = conversion::processorWordsFrom({AmdZen3::cpuid, AmdZen3::xgetbv});
    EXPECT_EQ(conversion::processorFamilyFor(words), conversion::ProcessorFamily::AMD_ZEN);
    EXPECT_EQ(words.leaf1Eax, familyWord(0x19));
}

TEST(ThisProcessor, HasTheLevelTheCompilersRuntimeSees) {
    EXPECT_EQ(conversion::availableInstructionSet(), testing_support::levelTheCompilerSees())
        << "read here: " << conversion::instructionSetName(conversion::availableInstructionSet());
}

void setSetting(const char* value) {
#if defined(_WIN32)
    _putenv_s(conversion::INSTRUCTION_SET_SETTING, value == nullptr ? "" : value);
#else
    if (value == nullptr) {
        unsetenv(conversion::INSTRUCTION_SET_SETTING);
    } else {
        setenv(conversion::INSTRUCTION_SET_SETTING, value, 1);
    }
#endif
}

// Changing the variable after load changes nothing: the level was fixed when
// the module loaded. Unset, it is set to the lowest level; set, it is taken
// away, either of which a reading at each call would follow.
TEST(ActiveInstructionSet, IsReadOnceWhenTheModuleLoads) {
    const InstructionSet before = conversion::activeInstructionSet();
    const char* setting = std::getenv(conversion::INSTRUCTION_SET_SETTING);
    const std::string saved = setting == nullptr ? "" : setting;
    setSetting(setting == nullptr ? "baseline" : nullptr);
    const InstructionSet after = conversion::activeInstructionSet();
    setSetting(setting == nullptr ? nullptr : saved.c_str());
    EXPECT_EQ(after, before);
}

}  // namespace
