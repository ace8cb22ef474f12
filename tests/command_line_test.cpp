// The direct call: argument checks in order, the plain and record-address
// forms, the name check, registration and the sizes vector. Reaches the module
// through the mexFunction linked into the test program, since registration is
// checked by comparing slot addresses with the block's functions, which only
// the static library shares. The protocol's numbers (RECORD_VERSION 5200229,
// the sizes vector's entries) are spelt out on purpose, to pin them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "entry/simulink.h"
#include "standin/host_side/module_call.h"
#include "standin/libmx/call_context.h"
#include "tests/block_fixture.h"

namespace {

using standin::HostArray;

constexpr double OUT_OF_RANGE_INPUT_TYPE = 3;  // neither bits in nor integers in

// Has to stand before the strings made from it: objects at namespace scope in one file are
// initialised from top to bottom.
const std::string LABEL = "MEX level2 S-function \"quarvelmonde\"";
const std::string TOO_FEW = LABEL + " must be called with at least 4 right hand arguments";
const std::string TOO_MANY = LABEL + " called with too many left hand arguments";
const std::string NOT_INTEGER = "The 4th right hand argument, FLAG, passed to " + LABEL + " must be an integer";
const std::string INVALID_FLAG = "Invalid flag passed to " + LABEL;

// The text around the name is 161 characters long, which the test of the cut message relies on.
std::string nameMismatch(const std::string& name) {
    return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME quarvelmonde\", whereas name of "
           "the S-function MEX file is \"" + name + "\". The source needs to be updated";
}

// A direct call whose arguments are host arrays made here and owned here.
struct DirectCall {
    // Kept here because run() hands on raw pointers only; the arrays must live until the call has
    // returned.
    std::vector<HostArray> arguments;
    // Two slots, so that the cases that ask for two results pass an array as long as the count
    // they claim.
    mxArray* results[2] = {nullptr, nullptr};
    standin::CallOutcome outcome;

    // Rebuilds the pointer list from the owned arrays each time, so the right-hand count is the
    // size of arguments. The outcome is stored as well as returned, for tests that receive the
    // whole object from registerBlock after the call.
    standin::CallOutcome run(int numLeftArgs) {
        std::vector<const mxArray*> right;
        for (const HostArray& a : arguments) right.push_back(a.get());
        outcome = standin::callMexFunction(mexFunction, numLeftArgs, results, static_cast<int>(right.size()),
                                           right.empty() ? nullptr : right.data());
        return outcome;
    }
    // The sizes vector, by entry; empty when none arrived.
    std::vector<double> vector() const { return standin::valuesOf(results[0]); }
    DirectCall() = default;
    // callWith and registerBlock return this type by value. The result pointer is taken over and
    // cleared in the source, so that only one of the two destructors destroys the array.
    DirectCall(DirectCall&& other) noexcept : arguments(std::move(other.arguments)), outcome(other.outcome) {
        results[0] = other.results[0];
        other.results[0] = nullptr;
    }
    // An assignment would first have to destroy the result already held; without it, ownership
    // passes by construction only.
    DirectCall& operator=(DirectCall&&) = delete;
    ~DirectCall() { standinDestroyArray(results[0]); }
};

// Four arguments: t, the second argument, u, FLAG; then the parameters.
DirectCall callWith(HostArray second, HostArray flag, std::vector<HostArray> parameters = {}) {
    DirectCall call;
    // t and u stay empty throughout; the tests vary the second argument, FLAG and the parameters
    // after it.
    call.arguments.push_back(standin::emptyArray());
    call.arguments.push_back(std::move(second));
    call.arguments.push_back(standin::emptyArray());
    call.arguments.push_back(std::move(flag));
    for (HostArray& p : parameters) call.arguments.push_back(std::move(p));
    return call;
}

// Entries not named are 0, so a table row lists only what the call is expected to set.
std::vector<double> sizesVector(const std::map<int, double>& entries) {
    std::vector<double> v(SIZES_COUNT, 0.0);
    for (auto [i, value] : entries) v[static_cast<size_t>(i)] = value;
    return v;
}
// Entry 19 is the record version and entry 23 the options word. Here the options are 8192, or
// 0x2000, which is bit 13 alone: the vector expected when the parameters are missing, wrong in
// number or rejected.
const std::vector<double> NO_PARAMETERS_DECLARED = sizesVector({{7, 2}, {19, 5200229}, {23, 8192}});
// 33562626 is 0x02002002, the same options word that the registration test finds in the host's
// record. Entry 31, the flags, is 2 here but 0x101 in that test, where the host's record starts
// with 0x100 and gains bit 0.
const std::vector<double> TWO_PARAMETERS_ACCEPTED =
    sizesVector({{2, 1}, {3, 1}, {6, 1}, {7, 2}, {19, 5200229}, {23, 33562626}, {31, 2}});

// The flag is kept as a function and not as an array, so a case can be copied freely and each run
// makes a fresh array for its DirectCall to own.
struct ArgumentCase {
    const char* name;
    int numLeftArgs;
    int numRightArgs;
    std::function<HostArray()> flag;
    std::string expected;
};

class CommandLineArguments : public ::testing::TestWithParam<ArgumentCase> {};

// A row that breaks two rules pins the order of the checks: three_arguments_two_results has too
// few inputs and too many outputs, and must report the inputs.
TEST_P(CommandLineArguments, RaisesTheFirstFailedCheck) {
    const ArgumentCase& c = GetParam();
    DirectCall call;
    for (int i = 0; i < c.numRightArgs; ++i) {
        // Index 3 is FLAG. Rows with fewer than four arguments never reach it, so their flag
        // function is not called.
        call.arguments.push_back(i == 3 ? c.flag() : standin::emptyArray());
    }
    const standin::CallOutcome outcome = call.run(c.numLeftArgs);
    ASSERT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message, c.expected);
    EXPECT_EQ(call.results[0], nullptr) << "no array is made before the last check";
}

std::function<HostArray()> flagOf(double v) { return [v] { return standin::scalar(v); }; }

// The rows for NOT_INTEGER fail by value, shape or storage: 4294967296 is 2^32, whole but too
// large for 32 bits, and the int32 zero is refused although its value would be a valid flag. The
// rows with 1, 3 and -1 are proper integers, so they get past that check and fail on the value
// alone. The lambda at the end turns each name into a test name, which googletest wants unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Checks, CommandLineArguments,
    ::testing::Values(
        ArgumentCase{"three_arguments", 1, 3, flagOf(0), TOO_FEW},
        ArgumentCase{"no_arguments", 0, 0, flagOf(0), TOO_FEW},
        ArgumentCase{"three_arguments_two_results", 2, 3, flagOf(0), TOO_FEW},
        ArgumentCase{"two_results", 2, 4, flagOf(0), TOO_MANY},
        ArgumentCase{"flag_fraction", 1, 4, flagOf(0.5), NOT_INTEGER},
        ArgumentCase{"flag_nan", 1, 4, flagOf(std::nan("")), NOT_INTEGER},
        ArgumentCase{"flag_inf", 1, 4, flagOf(HUGE_VAL), NOT_INTEGER},
        ArgumentCase{"flag_two_to_the_32", 1, 4, flagOf(4294967296.0), NOT_INTEGER},
        ArgumentCase{"flag_row", 1, 4, [] { return standin::doubleArray(1, 2, {0, 0}); }, NOT_INTEGER},
        ArgumentCase{"flag_empty", 1, 4, [] { return standin::emptyArray(); }, NOT_INTEGER},
        ArgumentCase{"flag_complex", 1, 4, [] { return standin::complexScalar(0, 1); }, NOT_INTEGER},
        ArgumentCase{"flag_text", 1, 4, [] { return standin::text("0"); }, NOT_INTEGER},
        ArgumentCase{"flag_int32_not_read_as_double", 1, 4, [] { return standin::int32Scalar(0); }, NOT_INTEGER},
        ArgumentCase{"flag_one", 1, 4, flagOf(1), INVALID_FLAG},
        ArgumentCase{"flag_three", 0, 4, flagOf(3), INVALID_FLAG},
        ArgumentCase{"flag_minus_one", 1, 4, flagOf(-1), INVALID_FLAG}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected vector is held by pointer to one of the two constants above, which live as long as
// the program.
struct PlainCase {
    const char* name;
    int numLeftArgs;
    std::function<std::vector<HostArray>()> parameters;
    const std::vector<double>* expected;
};

class PlainForm : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainForm, ReturnsTheSizesOfATemporaryRecord) {
    const PlainCase& c = GetParam();
    // The empty second argument selects the plain form. FLAG is negative zero, which compares
    // equal to 0 and so must be accepted as flag 0.
    DirectCall call = callWith(standin::emptyArray(), standin::scalar(-0.0), c.parameters());
    ASSERT_FALSE(call.run(c.numLeftArgs).raised) << call.outcome.message;
    EXPECT_EQ(call.vector(), *c.expected);
    // The shape is checked separately, because the flat list compared above would look the same
    // for a row of 38 values.
    EXPECT_EQ(mxGetM(call.results[0]), 38u);
    EXPECT_EQ(mxGetN(call.results[0]), 1u);
}

// The closure keeps the numbers and makes new arrays at every call, since each DirectCall takes
// ownership of the arrays it is given.
std::function<std::vector<HostArray>()> params(std::vector<double> values) {
    return [values] {
        std::vector<HostArray> arrays;
        for (double v : values) arrays.push_back(standin::scalar(v));
        return arrays;
    };
}

// Only exactly two acceptable parameters give the second vector; one, three or a rejected value
// give the same vector as none, and nothing is raised. The rows with numLeftArgs 0 expect the
// vector all the same, in the first result slot.
INSTANTIATE_TEST_SUITE_P(
    Vectors, PlainForm,
    ::testing::Values(
        PlainCase{"no_parameters", 1, params({}), &NO_PARAMETERS_DECLARED},
        PlainCase{"no_result_asked_for", 0, params({}), &NO_PARAMETERS_DECLARED},
        PlainCase{"one_parameter", 1, params({8}), &NO_PARAMETERS_DECLARED},
        PlainCase{"three_parameters", 1, params({8, 2, 1}), &NO_PARAMETERS_DECLARED},
        PlainCase{"two_accepted", 1, params({8, 2}), &TWO_PARAMETERS_ACCEPTED},
        PlainCase{"two_accepted_no_result_asked_for", 0, params({31, 1}), &TWO_PARAMETERS_ACCEPTED},
        PlainCase{"rejected_input_type", 1, params({8, 3}), &NO_PARAMETERS_DECLARED},
        PlainCase{"rejected_number_of_bits", 1, params({0, 2}), &NO_PARAMETERS_DECLARED},
        PlainCase{"empty_number_of_bits", 1,
                  [] {
                      // Built by hand, because params() makes scalars only. An empty number of
                      // bits is accepted, where the 0 in the row above is not.
                      std::vector<HostArray> a;
                      a.push_back(standin::emptyArray());
                      a.push_back(standin::scalar(1));
                      return a;
                  },
                  &TWO_PARAMETERS_ACCEPTED}),
    [](const auto& info) { return std::string(info.param.name); });

// The record exists only once the test body has made its block, so each row is given the address
// then and builds its array from it.
struct SecondArgumentCase {
    const char* name;
    std::function<HostArray(const void* record)> make;
};

class SecondArgumentInPlainForm : public ::testing::TestWithParam<SecondArgumentCase> {};

TEST_P(SecondArgumentInPlainForm, LeavesTheRecordAloneAndAnswersTheTemporaryOne) {
    standin::HostBlock block;
    DirectCall call = callWith(GetParam().make(block.record()), standin::scalar(0));
    ASSERT_FALSE(call.run(1).raised) << call.outcome.message;
    EXPECT_EQ(call.vector(), NO_PARAMETERS_DECLARED);
    // The call answers from a temporary record, so the block's own must show no trace of
    // registration: no sizes function and a version still 0.
    EXPECT_EQ(block.record()->methods.sizesSlot, nullptr);
    EXPECT_EQ(block.record()->sizes[SizesWord::recordVersion], 0);
}

// Flipping the lowest bit gives a neighbouring double. For 5200229, which lies between 2^22 and
// 2^23, that is a change of 2^-30, so only an exact comparison of the version tells the two apart.
double withLowBitFlipped(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits ^= 1u;
    std::memcpy(&v, &bits, sizeof bits);
    return v;
}

// Exact for addresses below 2^53; beyond that the conversion to double may round.
double addressOf(const void* p) { return static_cast<double>(reinterpret_cast<uintptr_t>(p)); }

// The record-address shape with `address` in place of the record's.
std::function<HostArray(const void*)> withAddress(double address) {
    return [address](const void*) { return standin::doubleArray(2, 1, {address, 5200229.0}); };
}

// The earlier rows get the version, the shape or the storage wrong; the later ones have the right
// shape and version, and only the address is unusable. Among those, 65528 is the last multiple of
// 8 below 64 KiB, and 1.9e19 lies above 2^64, so no 64-bit pointer can hold it.
INSTANTIATE_TEST_SUITE_P(
    Forms, SecondArgumentInPlainForm,
    ::testing::Values(
        SecondArgumentCase{"empty", [](const void*) { return standin::emptyArray(); }},
        SecondArgumentCase{"version_low_bit_differs",
                           [](const void* r) { return standin::recordAddressArray(r, withLowBitFlipped(5200229.0)); }},
        SecondArgumentCase{"version_5200228", [](const void* r) { return standin::recordAddressArray(r, 5200228.0); }},
        SecondArgumentCase{"version_and_a_half",
                           [](const void* r) { return standin::recordAddressArray(r, 5200229.5); }},
        SecondArgumentCase{"one_row",
                           [](const void* r) {
                               // The same two numbers as in a valid argument, but lying in a row:
                               // only the dimensions differ.
                               return standin::doubleArray(1, 2, {addressOf(r), 5200229.0});
                           }},
        SecondArgumentCase{"three_rows",
                           [](const void* r) {
                               return standin::doubleArray(3, 1, {addressOf(r), 5200229.0, 0});
                           }},
        SecondArgumentCase{"two_rows_no_columns", [](const void*) { return standin::doubleArray(2, 0, {}); }},
        SecondArgumentCase{"int32_storage_not_read_as_double",
                           [](const void*) {
                               // Right shape, wrong storage: two int32 values take 8 bytes, so
                               // reading them as two doubles would run past the data.
                               HostArray a(standinCreateArray(STANDIN_CLASS_INT32, 2, 1, false, false));
                               return a;
                           }},
        // Addresses that cannot be a record are never dereferenced.
        SecondArgumentCase{"address_zero", withAddress(0)},
        SecondArgumentCase{"address_negative",
                           [](const void* r) {
                               return standin::doubleArray(2, 1, {-addressOf(r), 5200229.0});
                           }},
        SecondArgumentCase{"address_fractional",
                           [](const void* r) {
                               // Below 2^52 a double still holds the added half exactly. The
                               // fraction has to be noticed before any conversion to an integer,
                               // which would drop it and yield the real record's address.
                               return standin::doubleArray(2, 1, {addressOf(r) + 0.5, 5200229.0});
                           }},
        SecondArgumentCase{"address_misaligned",
                           [](const void* r) {
                               // One byte past the start of a real record is mapped memory, so
                               // only the alignment gives this address away.
                               return standin::doubleArray(2, 1, {addressOf(r) + 1, 5200229.0});
                           }},
        SecondArgumentCase{"address_beyond_pointers", withAddress(1.9e19)},
        SecondArgumentCase{"address_nan", withAddress(std::nan(""))},
        // The lowest 64 KiB are never mapped, so no record lies there.
        SecondArgumentCase{"address_32", withAddress(32.0)}, SecondArgumentCase{"address_4096", withAddress(4096.0)},
        SecondArgumentCase{"address_65528", withAddress(65528.0)},
        // From 2^53 on a double cannot be known to be an exact address.
        SecondArgumentCase{"address_two_to_the_53", withAddress(9007199254740992.0)},
        SecondArgumentCase{"address_two_to_the_53_plus_8", withAddress(9007199254741000.0)},
        SecondArgumentCase{"address_two_to_the_62", withAddress(4611686018427387904.0)}),
    [](const auto& info) { return std::string(info.param.name); });

class RecordAddressForm : public ::testing::Test {
protected:
    // Makes a call in the record-address form with the exact version and flag 0. It asserts
    // nothing itself; each test checks the outcome inside the returned object.
    static DirectCall registerBlock(standin::HostBlock& block) {
        DirectCall call = callWith(standin::recordAddressArray(block.record(), 5200229.0), standin::scalar(0));
        call.run(1);
        return call;
    }
};

TEST_F(RecordAddressForm, RegistersTheBlockAndDeclaresIntoTheHostRecord) {
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    BlockRecord* r = block->record();
    ExtraMethodTable& extra = block->extraMethods();
    // A lambda without captures converts to a plain function pointer. Its address serves as a
    // mark: a slot that still holds it after the call was not overwritten.
    RecordMethod hostOwn = [](BlockRecord*) {};
    r->methods.mdlSetWorkWidths = hostOwn;  // the host's own, kept
    extra.mdlSetDefaultPortDataTypes = hostOwn;
    // A bit the block does not own. Registration must add bit 0 and keep this one, which gives the
    // 0x101 checked below.
    r->sizes[SizesWord::flags] = 0x100;
    DirectCall call = registerBlock(*block);
    ASSERT_FALSE(call.outcome.raised) << call.outcome.message;

    const MethodTable& m = r->methods;
    EXPECT_EQ(m.sizesSlot, &mdlDeclareSizes);
    EXPECT_EQ(m.inputPortSizingSlot.dimensionInfo, &mdlSetInputPortDimensionInfo);
    EXPECT_EQ(m.outputPortSizingSlot.dimensionInfo, &mdlSetOutputPortDimensionInfo);
    EXPECT_EQ(m.sampleTimesSlot, &mdlDeclareSampleTimes);
    EXPECT_EQ(m.mdlInitializeConditions, &mdlNoOp);
    EXPECT_EQ(m.mdlStart, &mdlNoOp);
    EXPECT_EQ(m.mdlCheckParameters, &mdlCheckParameters);
    EXPECT_EQ(m.mdlProcessParameters, &mdlNoOp);
    EXPECT_EQ(m.mdlGetTimeOfNextVarHit, &reportNoVariableSampleTime);
    EXPECT_EQ(m.outputsSlot, &mdlComputeOutputs);
    EXPECT_EQ(m.mdlZeroCrossings, &reportNoZeroCrossings);
    EXPECT_EQ(m.slotAfterZeroCrossings, &mdlNoOp);
    // Left as the host set them.
    EXPECT_EQ(m.mdlSetWorkWidths, hostOwn);
    // Slots the host left null must stay null too: registration fills only the methods the block
    // provides.
    EXPECT_EQ(m.mdlSetInputPortDataType, nullptr);
    EXPECT_EQ(m.mdlSetOutputPortComplexSignal, nullptr);
    EXPECT_EQ(extra.mdlSetDefaultPortDataTypes, hostOwn);
    EXPECT_EQ(extra.mdlSetInputPortFrameData, nullptr);

    EXPECT_EQ(r->sizes[SizesWord::recordVersion], 5200229);
    EXPECT_EQ(static_cast<uint32_t>(r->sizes[SizesWord::flags]), 0x101u) << "bit 0 added, others kept";
    EXPECT_EQ(static_cast<uint32_t>(r->sizes[SizesWord::options]), 0x02002002u) << "bit 13 stays in the record";
    EXPECT_EQ(r->sizes[SizesWord::numInputPorts], 1);
    const std::vector<double> v = call.vector();
    ASSERT_EQ(v.size(), 38u);
    // The vector is compared with the host's record after the call, so it must have been made from
    // that record. The host's own 0x100 showing up in entry 31 confirms it.
    EXPECT_EQ(v[23], static_cast<double>(static_cast<uint32_t>(r->sizes[SizesWord::options])));
    EXPECT_EQ(v[31], 0x101);
    EXPECT_EQ(v[2], 1);
}

// Memory for one record at an address above 4 GiB, from the top of the address
// space; empty where the target hands out no such address (32-bit targets).
class MemoryAbove4GiB {
public:
    explicit MemoryAbove4GiB(size_t size) : size_(size) {
#if defined(_WIN32)
        // MEM_TOP_DOWN asks for the highest free address, which on a 64-bit process lies above 4
        // GiB.
        memory_ = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
#else
        memory_ = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null; turning it into null leaves
        // get() and the destructor a single value to test.
        if (memory_ == MAP_FAILED) memory_ = nullptr;
#endif
    }
    ~MemoryAbove4GiB() {
        if (memory_ == nullptr) return;
#if defined(_WIN32)
        // With MEM_RELEASE the size must be 0, and the whole reservation is freed.
        VirtualFree(memory_, 0, MEM_RELEASE);
#else
        munmap(memory_, size_);
#endif
    }
    // A copy would release the same pages a second time.
    MemoryAbove4GiB(const MemoryAbove4GiB&) = delete;
    MemoryAbove4GiB& operator=(const MemoryAbove4GiB&) = delete;
    void* get() const {
        // Widened to 64 bits before the shift, because shifting a 32-bit uintptr_t by 32 is
        // undefined. An address of 0xFFFFF000 shifts to 0 and gives null; the destructor still
        // releases such memory.
        return memory_ != nullptr && static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory_)) >> 32 != 0 ? memory_
                                                                                                            : nullptr;
    }

private:
    void* memory_ = nullptr;
    size_t size_;
};

// Such an address needs more than 32 bits, so the call succeeds only if the address survives whole
// on its way from the double to the pointer.
TEST_F(RecordAddressForm, ARecordAbove4GiBTakesTheRecordAddressForm) {
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    MemoryAbove4GiB memory(sizeof(BlockRecord));
    if (memory.get() == nullptr) GTEST_SKIP() << "no address above 4 GiB on this target";
    // Built in place as a copy of the block's record, so any pointers in it still lead to what the
    // block owns, and the block has to outlive the call. The memory goes with the mapping; there
    // is nothing to delete.
    BlockRecord* high = new (memory.get()) BlockRecord(*block->record());
    DirectCall call = callWith(standin::recordAddressArray(high, 5200229.0), standin::scalar(0));
    ASSERT_FALSE(call.run(1).raised) << call.outcome.message;
    EXPECT_EQ(high->methods.sizesSlot, &mdlDeclareSizes);
    EXPECT_EQ(high->sizes[SizesWord::recordVersion], 5200229);
    EXPECT_EQ(static_cast<uint32_t>(high->sizes[SizesWord::flags]) & FLAG_DIMENSION_INFO_METHODS, 1u);
    EXPECT_EQ(block->record()->methods.sizesSlot, nullptr) << "the record it was copied from is not the one named";
    const std::vector<double> v = call.vector();
    ASSERT_EQ(v.size(), 38u);
    EXPECT_EQ(v[19], 5200229);
}

TEST_F(RecordAddressForm, AParameterMessageStaysInTheHostRecordAndTheVectorArrives) {
    auto block = testing_support::blockWith(8, OUT_OF_RANGE_INPUT_TYPE);
    // The declaration stops before the options, so the host's top bit stays
    // and the vector shows the word read unsigned.
    block->record()->sizes[SizesWord::options] = INT32_MIN;
    DirectCall call = registerBlock(*block);
    // A rejected parameter is not raised as an error: the message is left in the record's error
    // status, and the call still returns a vector.
    ASSERT_FALSE(call.outcome.raised);
    EXPECT_STREQ(block->errorStatus(), "Input type parameter is outside of expected range.");
    const std::vector<double> v = call.vector();
    ASSERT_EQ(v.size(), 38u);
    // The host's 0x80000000 plus bit 13, which the vector carries even though the declaration
    // stopped early. Read as signed, the entry would be negative.
    EXPECT_EQ(v[23], 2147483648.0 + 8192.0);
}

TEST_F(RecordAddressForm, WordsWithTheTopBitSetReadUnsignedOnlyInTheirEntries) {
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    BlockRecord* r = block->record();
    // Each word gets the top bit and its own index. Words 5 and 20 must come back signed, word 5
    // as -2147483643, while words 15 to 18 must come back as 2147483648 plus the index.
    for (int i : {5, 15, 16, 17, 18, 20}) r->sizes[i] = INT32_MIN + i;
    DirectCall call = registerBlock(*block);
    ASSERT_FALSE(call.outcome.raised);
    const std::vector<double> v = call.vector();
    EXPECT_EQ(v[5], static_cast<double>(INT32_MIN) + 5);
    EXPECT_EQ(v[20], static_cast<double>(INT32_MIN) + 20);
    for (int i = 15; i <= 18; ++i) EXPECT_EQ(v[i], 2147483648.0 + i) << i;
}

// Every word preset by the host, each different, a third of them with the
// top bit set: the declaration and the registration change only their own
// words, and the vector is every word of the record after the call, read
// unsigned where the protocol says so.
TEST_F(RecordAddressForm, TheVectorIsEveryWordOfTheRecordAndOnlyTheBlocksWordsChange) {
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    BlockRecord* r = block->record();
    int32_t preset[SIZES_COUNT];
    for (int i = 0; i < SIZES_COUNT; ++i) {
        // The upper half holds i + 1 and the lower half i, so no two words are equal: word 3
        // becomes 0x80040003 and word 4 becomes 0x00050004.
        preset[i] =
            static_cast<int32_t>((i % 3 == 0 ? 0x80000000u : 0u) | (0x10000u * (i + 1)) | static_cast<uint32_t>(i));
        r->sizes[i] = preset[i];
    }
    DirectCall call = registerBlock(*block);
    ASSERT_FALSE(call.outcome.raised) << call.outcome.message;
    ASSERT_EQ(block->errorStatus(), nullptr);

    // The words that may change, with the values they must then have. The options word is replaced
    // whole, whereas the flags word keeps its preset bits and gains one.
    const std::map<int, int32_t> blocksWords = {
        {SizesWord::numSampleTimes, 1},
        {SizesWord::numParamsExpected, 2},
        {SizesWord::recordVersion, 5200229},
        {SizesWord::options, 0x02002002},
        {SizesWord::flags,
         static_cast<int32_t>(static_cast<uint32_t>(preset[SizesWord::flags]) | FLAG_DIMENSION_INFO_METHODS)},
    };
    for (int i = 0; i < SIZES_COUNT; ++i) {
        const auto own = blocksWords.find(i);
        // The port counts are the host's registrars' to write.
        if (i == SizesWord::numInputPorts || i == SizesWord::numOutputPorts) continue;
        // A word missing from the map must still equal its preset, so a stray write anywhere in
        // the array shows up with its index.
        EXPECT_EQ(r->sizes[i], own != blocksWords.end() ? own->second : preset[i]) << "word " << i;
    }
    const std::vector<double> v = call.vector();
    ASSERT_EQ(v.size(), static_cast<size_t>(SIZES_COUNT));
    for (int i = 0; i < SIZES_COUNT; ++i) {
        // The expected entry is read from the record after the call and not from the preset, so it
        // covers the port counts skipped in the loop above.
        const double word = isUnsignedSizesWord(i) ? static_cast<double>(static_cast<uint32_t>(r->sizes[i]))
                                                   : static_cast<double>(r->sizes[i]);
        EXPECT_EQ(v[i], word) << "entry " << i;
    }
}

// name labels the test, while functionName is what the record claims to be called.
struct NameCase {
    const char* name;
    const char* functionName;
};

class NameCheck : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCheck, AMismatchRaisesAndLeavesTheRecordUntouched) {
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    BlockRecord* r = block->record();
    // Set before the snapshot is taken, so that the test's own change does not count as a
    // difference.
    r->functionName = GetParam().functionName;
    BlockRecord before;
    // Copied as bytes so that padding matches too; after a member-by-member copy, memcmp could
    // report differences in bytes that belong to no member.
    std::memcpy(&before, r, sizeof before);
    DirectCall call = callWith(standin::recordAddressArray(r, 5200229.0), standin::scalar(0));
    const standin::CallOutcome outcome = call.run(1);
    ASSERT_TRUE(outcome.raised);
    // A null name is reported like an empty one.
    EXPECT_EQ(outcome.message, nameMismatch(GetParam().functionName ? GetParam().functionName : ""));
    EXPECT_EQ(std::memcmp(&before, r, sizeof before), 0);
    EXPECT_EQ(call.results[0], nullptr);
}

// "quarvelmond" is a prefix of the right name, and "quarvelmondex" has the right name as its
// prefix, so a comparison that stopped at the shorter length would let both through. The capitals
// pin that case matters.
INSTANTIATE_TEST_SUITE_P(Names, NameCheck,
                         ::testing::Values(NameCase{"longer", "quarvelmondex"}, NameCase{"shorter", "quarvelmond"},
                                           NameCase{"capitals", "QUARVELMONDE"}, NameCase{"empty", ""},
                                           NameCase{"null", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameCheckMessage, IsCutToTheBufferNeverWrittenPast) {
    // The record only points at this text, so the string has to live until the call has returned.
    const std::string longName(300, 'q');
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    block->record()->functionName = longName.c_str();
    DirectCall call = callWith(standin::recordAddressArray(block->record(), 5200229.0), standin::scalar(0));
    const standin::CallOutcome outcome = call.run(1);
    ASSERT_TRUE(outcome.raised);
    EXPECT_EQ(outcome.message.size(), 255u);
    // In full the message would have 161 + 300 = 461 characters. The first 255 must arrive
    // unchanged, with the cut falling inside the name.
    EXPECT_EQ(outcome.message, nameMismatch(longName).substr(0, 255));
    EXPECT_EQ(nameMismatch("").size(), 161u);
}

TEST(CommandLineRecord, RegistrarsRefuseOnlyANegativeCount) {
    standin::AllocationScope scope;
    const mxArray* four[4] = {};
    BlockRecord* r = createCommandLineRecord(4, four);
    // The registrars return 0 for a refusal and 1 for success. A refused count must also leave the
    // flags word as it was.
    EXPECT_EQ(registerInputPortCount(r, -1), 0);
    EXPECT_EQ(r->sizes[SizesWord::flags], 0);
    // Zero is a valid count: the call succeeds and marks the flags word, although there is no port
    // to allocate.
    EXPECT_EQ(registerOutputPortCount(r, 0), 1);
    EXPECT_EQ(r->outputPorts, nullptr) << "nothing allocated for 0";
    EXPECT_EQ(r->sizes[SizesWord::flags], 2);
    EXPECT_EQ(registerInputPortCount(r, 3), 1);
    EXPECT_EQ(r->sizes[SizesWord::numInputPorts], 3);
    ASSERT_NE(r->inputPorts, nullptr);
    // Index 2 is the last of the three ports, so this also shows that the array reaches that far.
    EXPECT_EQ(r->inputPorts[2].width, 0) << "zero-filled";
    EXPECT_EQ(registerOutputPortCount(r, 2), 1);
    EXPECT_EQ(r->sizes[SizesWord::numOutputPorts], 2);
    EXPECT_NE(r->outputPorts, nullptr);
}

TEST(CommandLineRecord, IsReleasedWhenTheCallReturns) {
    // The arguments are made before the count is taken, so they cannot disturb the comparison.
    DirectCall call = callWith(standin::emptyArray(), standin::scalar(0), params({8, 2})());
    // Opens an outer scope around the call, so that anything the call failed to release would
    // still be counted when the two numbers are compared.
    standinBeginAllocationScope();
    const size_t before = standinLiveAllocations();
    ASSERT_FALSE(call.run(1).raised);
    EXPECT_EQ(standinLiveAllocations(), before) << "the call's own scope took everything with it";
    standinEndAllocationScope(nullptr, 0);
}

}  // namespace
