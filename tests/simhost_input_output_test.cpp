// simhost's input reader and results writer, on streams of the test's own:
// lines that cross the reader's pieces, a last line without a newline, a
// value longer than any number, a copy never larger than the input, and
// results written only in whole lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "standin/simhost/input_steps.h"
#include "standin/simhost/results_output.h"

namespace {

using simhost::InputError;
using simhost::InputSteps;
using simhost::LineReader;
using simhost::ResultsOutput;

// 65536 bytes. The cases below count their padding from this size, so it has to match the reader's
// piece for them to hit the boundaries.
constexpr size_t PIECE = 1 << 16;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File fileHolding(const std::string& text) {
    // tmpfile opens in binary update mode, so "\r\n" in a case reaches the reader unchanged, and
    // the file is removed when it is closed. The rewind below is also what allows the switch from
    // writing to reading.
    File file(std::tmpfile());
    EXPECT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
    return file;
}

// The reading end of a pipe that a thread fills with `text` and closes.
File pipeCarrying(const std::string& text, std::thread* writer) {
    int ends[2] = {-1, -1};
#if defined(_WIN32)
    EXPECT_EQ(_pipe(ends, 1 << 16, _O_BINARY), 0);
#else
    EXPECT_EQ(pipe(ends), 0);
#endif
    *writer = std::thread([end = ends[1], &text] {
        // write may take just part of the text, so the loop goes on from what was accepted. text
        // is held by reference: the caller has to keep it alive until the thread is joined.
        for (size_t done = 0; done < text.size();) {
            const auto wrote = write(end, text.data() + done, static_cast<unsigned>(text.size() - done));
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        // The reader sees the end of its input once this end is closed; without it the last read
        // would wait forever.
        close(end);
    });
    // The stream takes over the descriptor, so closing the File closes the reading end too.
    return File(fdopen(ends[0], "rb"));
}

std::string contentsOf(std::FILE* file) {
    // Brings text still in the stdio buffer into the file before it is read back. Reading leaves
    // the position at the end, so a test can go on writing after this call.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) != 0;) text.append(piece, got);
    return text;
}

std::vector<std::vector<double>> linesOf(const std::string& text) {
    File file = fileHolding(text);
    LineReader reader(file.get(), "the input", nullptr);
    std::vector<std::vector<double>> lines;
    std::vector<double> values;
    uint64_t size = 0;
    while (reader.nextLine(&values, &size)) {
        EXPECT_EQ(size, values.size());
        lines.push_back(values);
        // Each line starts from an empty vector, so the size reported for it can be compared with
        // values.size().
        values.clear();
    }
    return lines;
}

// Catches InputError alone; another exception type escapes and fails the test.
std::string errorFor(const std::string& text) {
    try {
        linesOf(text);
    } catch (const InputError& error) {
        return error.message;
    }
    return "(no error)";
}

using Lines = std::vector<std::vector<double>>;

struct ReaderCase {
    const char* name;
    std::string text;
    Lines lines;
};

class LineReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LineReaderCases, GivesEachLineOfValues) { EXPECT_EQ(linesOf(GetParam().text), GetParam().lines); }

// `count` lines of "10 200 30 4": 12 bytes, so that lines and values cross
// every piece boundary at a different place.
std::string repeatedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "10 200 30 4\n";
    return text;
}

// 65534 spaces put "12" of 1234 in the first piece and "34" in the second, and put the newline
// after 9 on the last byte of a piece. 6000 lines of 12 bytes make 72000 bytes; the boundary at
// 65536 falls four bytes into a line, after "10 2", and splits 200. Lines holding just separators
// or a comment give no entry, so " , \n" adds nothing to the expected lines.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LineReaderCases,
    ::testing::Values(ReaderCase{"last_line_without_newline", "3\n5", {{3}, {5}}},
                      ReaderCase{"separators_commas_tabs_crlf", "1,0\t1\r\n , \n1 1,0\n", {{1, 0, 1}, {1, 1, 0}}},
                      ReaderCase{"comments_indented_and_not", "  # a\n\t#b 1 2\n#\n7\n", {{7}}},
                      ReaderCase{"value_across_a_piece", std::string(PIECE - 2, ' ') + "1234 5\n", {{1234, 5}}},
                      ReaderCase{"newline_at_a_piece_end", std::string(PIECE - 2, ' ') + "9\n8\n", {{9}, {8}}},
                      ReaderCase{"comment_longer_than_a_piece", "#" + std::string(3 * PIECE, 'x') + "\n6\n", {{6}}},
                      ReaderCase{"separators_longer_than_a_piece", std::string(3 * PIECE, ' ') + "6\n", {{6}}},
                      ReaderCase{"lines_across_pieces", repeatedLines(6000), Lines(6000, {10, 200, 30, 4})}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank line and the comment give no values but still count, which makes the bad value's line
// the fourth. The spaces push it into the second piece.
TEST(LineReader, NamesTheLineOfABadValueAcrossPieces) {
    EXPECT_EQ(errorFor("1\n\n# c\n" + std::string(PIECE, ' ') + "1.5x\n"), "the input line 4: '1.5x' is not a number");
}

TEST(LineReader, RefusesAValueLongerThanAnyNumberWithItsLine) {
    const std::string longValue(simhost::MAX_VALUE_LENGTH + 1, '1');
    // The message quotes the first 40 characters and then "...", so a huge value does not make a
    // huge message.
    const std::string expected = "the input line 2: '" + std::string(40, '1') + "...' (more than " +
                                 std::to_string(simhost::MAX_VALUE_LENGTH) + " characters) is not a number";
    EXPECT_EQ(errorFor("1\n" + longValue + "\n"), expected);
    // Two bytes for the first line and 65526 spaces put the value at offset 65528: eight digits
    // end one piece and the rest start the next. The message has to be the same as without the
    // split.
    EXPECT_EQ(errorFor("1\n" + std::string(PIECE - 10, ' ') + longValue + "\n"), expected);
    // The longest value taken is a number still.
    EXPECT_EQ(linesOf("1\n" + std::string(simhost::MAX_VALUE_LENGTH, '1') + "\n").size(), 2u);
}

// A value carried from one piece into the next is held to the same length
// as one inside a piece, wherever the boundary cuts it.
enum class Value { TAKEN, REFUSED };

struct CarriedValueCase {
    const char* name;
    size_t beforeBoundary;  // of the value's characters, those in the first piece
    size_t length;
    Value verdict;
};

class CarriedValues : public ::testing::TestWithParam<CarriedValueCase> {};

TEST_P(CarriedValues, AreHeldToTheLongestValue) {
    const CarriedValueCase& c = GetParam();
    const std::string text = std::string(PIECE - c.beforeBoundary, ' ') + std::string(c.length, '1') + "\n";
    if (c.verdict == Value::TAKEN) {
        EXPECT_EQ(linesOf(text).size(), 1u);
    } else {
        EXPECT_NE(errorFor(text).find("(more than 4096 characters) is not a number"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AcrossAPiece, CarriedValues,
    ::testing::Values(CarriedValueCase{"longest_one_char_before", 1, simhost::MAX_VALUE_LENGTH, Value::TAKEN},
                      CarriedValueCase{"longest_half_before", simhost::MAX_VALUE_LENGTH / 2, simhost::MAX_VALUE_LENGTH,
                                       Value::TAKEN},
                      CarriedValueCase{"longest_all_but_one_before", simhost::MAX_VALUE_LENGTH - 1,
                                       simhost::MAX_VALUE_LENGTH, Value::TAKEN},
                      CarriedValueCase{"longer_one_char_before", 1, simhost::MAX_VALUE_LENGTH + 1, Value::REFUSED},
                      CarriedValueCase{"longer_half_before", simhost::MAX_VALUE_LENGTH / 2,
                                       simhost::MAX_VALUE_LENGTH + 1, Value::REFUSED},
                      CarriedValueCase{"longer_all_before", simhost::MAX_VALUE_LENGTH + 1,
                                       simhost::MAX_VALUE_LENGTH + 1, Value::REFUSED}),
    [](const auto& info) { return std::string(info.param.name); });

// A regular file changed between the two readings: the steps that can be
// seen to differ are never given, and the end of the second reading checks
// every byte.
struct ChangeCase {
    const char* name;
    std::string text;
    std::string change;  // written over the file at `at`, or appended
    long at;             // an offset, or APPENDED
    size_t stepsGiven;   // before the change shows
};

constexpr long APPENDED = -1;

class ChangedBetweenReadings : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedBetweenReadings, IsReportedBeforeAStepOfTextNeverChecked) {
    const ChangeCase& c = GetParam();
    File file = fileHolding(c.text);
    InputSteps steps;
    steps.check(file.get(), "the file");
    const uint64_t count = steps.count();
    ASSERT_EQ(c.at == APPENDED ? std::fseek(file.get(), 0, SEEK_END) : std::fseek(file.get(), c.at, SEEK_SET), 0);
    std::fwrite(c.change.data(), 1, c.change.size(), file.get());
    std::fflush(file.get());
    steps.rewind();
    size_t given = 0;
    try {
        for (uint64_t i = 0; i < count; ++i, ++given) steps.next(1);
        steps.finish();
        ADD_FAILURE() << "the change went unseen";
    } catch (const simhost::InputHostFailure& failure) {
        EXPECT_EQ(failure.message, "the file changed while it was read");
    }
    EXPECT_EQ(given, c.stepsGiven);
}

std::string manyLines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBetweenReadings,
    ::testing::Values(ChangeCase{"last_line_extended", "200\n100\n7", "0", APPENDED, 0},
                      ChangeCase{"whole_line_appended", "200\n100\n7\n", "5\n", APPENDED, 0},
                      ChangeCase{"comment_appended", "200\n100\n7\n", "# more\n", APPENDED, 0},
                      ChangeCase{"same_shape_rewritten", "200\n100\n7\n", "201", 0, 0},
                      // Beyond the first piece a change shows when its piece is read.
                      ChangeCase{"long_file_extended", manyLines(40000, "7\n") + "9", "0", APPENDED, 32768},
                      ChangeCase{"long_file_rewritten_at_its_start", manyLines(40000, "7\n"), "8", 0, 32768},
                      // Past the last step, in a piece of its own: seen at the end.
                      ChangeCase{"comment_after_the_last_step_rewritten", manyLines(32768, "7\n") + "#", "!", 65536,
                                 32768}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputSteps, AnUnchangedFileGivesEveryStepAndFinishes) {
    File file = fileHolding(manyLines(40000, "7\n") + "9");
    InputSteps steps;
    steps.check(file.get(), "the file");
    ASSERT_EQ(steps.count(), 40001u);
    steps.rewind();
    for (int i = 0; i < 40000; ++i) ASSERT_EQ(steps.next(1)[0], 7) << "step " << i;
    EXPECT_EQ(steps.next(1)[0], 9);
    EXPECT_NO_THROW(steps.finish());
}

#if !defined(_WIN32)
// A second reading that fails is a failed read, with the system's reason,
// not a change: here the file's descriptor is made a folder's after the
// first reading.
TEST(InputSteps, ASecondReadingThatFailsSaysWhy) {
    File file = fileHolding("1\n2\n");
    InputSteps steps;
    steps.check(file.get(), "the file");
    const int folder = open(".", O_RDONLY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(dup2(folder, fileno(file.get())), fileno(file.get()));
    close(folder);
    try {
        steps.rewind();
        steps.next(1);
        ADD_FAILURE() << "the failed read went unseen";
    } catch (const simhost::InputHostFailure& failure) {
        EXPECT_EQ(failure.message, "cannot read the file again: Is a directory");
    }
}

// After a failed write nothing more is written, and the failure is known at once.
TEST(ResultsOutput, WritesNothingAfterAFailedWrite) {
    File full(std::fopen("/dev/full", "w"));
    ASSERT_NE(full, nullptr);
    ResultsOutput out(full.get(), true);
    out.line() += "1";
    out.endLine();
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.failure(), ENOSPC);
}
#endif

// The copy of an input read once holds its values, never more text than it.
TEST(InputSteps, StepsOfAPipeComeBackFromACopyNoLargerThanTheInput) {
    std::string text = "# a comment the copy leaves out\n";
    for (int i = 0; i < 20000; ++i) text += std::to_string(i % 256) + " ,\t" + std::to_string(i % 7) + "\n";
    text += "255 6";
    std::thread writer;
    File pipe = pipeCarrying(text, &writer);
    InputSteps steps;
    steps.check(pipe.get(), "standard input");
    // Joined after check has drained the pipe. Joining first could hang, as the writer blocks once
    // the pipe is full.
    writer.join();
    uint64_t step = 0, size = 0;
    ASSERT_EQ(steps.count(), 20001u);
    // No mismatch means that each step has two values, which the calls of next(2) below rely on.
    EXPECT_FALSE(steps.firstMismatch(2, &step, &size));
    steps.rewind();
    for (int i = 0; i < 20000; ++i) {
        // A pipe cannot be rewound, so these values come from the copy. Step 300 was written as
        // "44 ,\t6", since 300 % 256 is 44 and 300 % 7 is 6.
        const double* values = steps.next(2);
        ASSERT_EQ(values[0], i % 256) << "step " << i;
        ASSERT_EQ(values[1], i % 7) << "step " << i;
    }
    EXPECT_EQ(steps.next(2)[0], 255);
}

TEST(InputSteps, ARegularFileIsReadAgainFromWhereItsInputBegan) {
    File file = fileHolding("skipped by the caller\n1 2\n3 4\n");
    // Moves the stream past its first line before check sees it. A rewind to the start of the file
    // would meet that text again, not the step 1 2.
    char first[64];
    ASSERT_NE(std::fgets(first, sizeof first, file.get()), nullptr);
    InputSteps steps;
    steps.check(file.get(), "the file");
    ASSERT_EQ(steps.count(), 2u);
    steps.rewind();
    EXPECT_EQ(steps.next(2)[1], 2);
    EXPECT_EQ(steps.next(2)[0], 3);
}

// The widths are 2, 2, 1 and 3. check accepts them; the comparison happens in firstMismatch, which
// counts steps from 0. Against 2 it stops at step 2 with size 1, against 3 already at step 0 with
// size 2.
TEST(InputSteps, NamesTheFirstStepOfAnotherWidth) {
    File file = fileHolding("1 2\n3 4\n5\n6 7 8\n");
    InputSteps steps;
    steps.check(file.get(), "the file");
    uint64_t step = 0, size = 0;
    ASSERT_TRUE(steps.firstMismatch(2, &step, &size));
    EXPECT_EQ(step, 2u);
    EXPECT_EQ(size, 1u);
    ASSERT_TRUE(steps.firstMismatch(3, &step, &size));
    EXPECT_EQ(step, 0u);
    EXPECT_EQ(size, 2u);
}

TEST(ResultsOutput, WritesOnlyTheLinesThatEnded) {
    File file(std::tmpfile());
    {
        // The inner block destroys the output before the file is read, so whatever it still held
        // has been written by then.
        ResultsOutput out(file.get(), false);
        out.line() += "1 0";
        out.endLine();
        out.line() += "1 1 0 1";  // never ended: the step ran out of memory here
    }
    EXPECT_EQ(contentsOf(file.get()), "1 0\n");
}

TEST(ResultsOutput, ByLineWritesEachLineAsItEnds) {
    File file(std::tmpfile());
    ResultsOutput out(file.get(), true);
    out.line() += "7";
    out.endLine();
    EXPECT_EQ(contentsOf(file.get()), "7\n");
    // This line is not ended, so even an explicit flush has to leave it out of the file.
    out.line() += "8";
    out.flush();
    EXPECT_EQ(contentsOf(file.get()), "7\n");
    EXPECT_EQ(out.failure(), 0);
}

}  // namespace
