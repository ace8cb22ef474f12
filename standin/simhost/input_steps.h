// simhost's input: one output step per line, values separated by spaces,
// tabs or commas; lines holding only separators, and lines whose first
// character other than a space or tab is '#', are skipped.
//
// The input is checked whole before the first step runs, and then read again
// step by step, so memory stays bounded whatever its length or the length of
// one of its lines: a regular file is read twice; anything that cannot be
// read twice (a pipe, a terminal) is copied, as it is checked, into memory
// while the copy is under 64 KiB and into a temporary file beyond, never
// larger than the input text, and the steps are read back from that.
#ifndef QUARVELMONDE_STANDIN_SIMHOST_INPUT_STEPS_H
#define QUARVELMONDE_STANDIN_SIMHOST_INPUT_STEPS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simhost {

// A bad value or a failed read: the input is at fault (exit status 2).
struct InputError {
    std::string message;
};
// The temporary file could not be made, written or read back, the input
// could not be read a second time, or it changed between its two readings:
// the host is at fault (exit status 3).
struct InputHostFailure {
    std::string message;
};
// A read that failed, with the system's reason: what it means depends on
// the reading (the first is the input's fault, the second the host's).
struct ReadFailure {
    std::string reason;
};

// The bytes a reading saw: their number and a running 64-bit FNV-1a hash,
// so that two readings of one input can be compared in constant memory.
struct ByteDigest {
    uint64_t size = 0;
    uint64_t hash = 0xcbf29ce484222325u;
    void add(const char* bytes, size_t count);
    bool operator==(const ByteDigest& other) const { return size == other.size && hash == other.hash; }
    bool operator!=(const ByteDigest& other) const { return !(*this == other); }
};

// The longest value the reader takes; a longer one is a bad value. No number
// a person writes comes near it, and a line's memory stays bounded by it.
inline constexpr size_t MAX_VALUE_LENGTH = 4096;

// A number as the input and the dialog values spell it: what strtod reads in
// full, but hexadecimal. False for anything else.
bool parseNumber(const char* begin, const char* end, double* value);

// Where the spill goes: TMPDIR when set and not empty, else /tmp; on
// Windows, the user's temporary folder.
std::string temporaryFolder();

// What the input's copy is written to, made when the first value needs it.
class SpillFile;

// Reads lines of values from a stream in pieces, keeping between pieces no
// more than the text of the one value a piece ended inside.
class LineReader {
public:
    // `copy`, when not null, receives the lines that hold values, each value
    // once, one space between values: never more than the text read.
    LineReader(std::FILE* in, std::string name, SpillFile* copy);
    // Reads `text`, which must outlive the reader.
    LineReader(const std::string& text, std::string name);

    // The next line that holds values: true, with their number in `*size`
    // and the values appended to `*values` when it is not null; false at the
    // end of the input. A bad value throws InputError, a failed read
    // ReadFailure.
    bool nextLine(std::vector<double>* values, uint64_t* size);
    // The bytes read from the stream so far (none for a text).
    const ByteDigest& digest() const { return digest_; }
    // True once the stream has no more bytes: a line returned then was the last.
    bool atEnd() const { return atEnd_; }

private:
    static constexpr size_t PIECE = 1 << 16;
    bool fill();
    void addValue(const char* begin, const char* end, std::vector<double>* values);
    [[noreturn]] void badValue(const char* begin, const char* end) const;

    std::FILE* in_;
    std::string name_;
    SpillFile* copy_;
    std::vector<char> buffer_;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    bool atEnd_ = false;
    uint64_t lineNumber_ = 1;
    uint64_t lineSize_ = 0;
    bool atLineStart_ = true;  // only spaces and tabs so far on this line
    bool inComment_ = false;
    bool inValue_ = false;  // a value's text runs on into the next piece
    std::string carried_;   // that text
    ByteDigest digest_;
};

class InputSteps {
public:
    InputSteps();
    ~InputSteps();
    InputSteps(const InputSteps&) = delete;
    InputSteps& operator=(const InputSteps&) = delete;

    // Reads and checks all of `in`, which stays open until this object goes.
    // `name` names it in messages ("standard input", or the file's path).
    void check(std::FILE* in, const std::string& name);

    uint64_t count() const { return count_; }
    // The first step whose size differs from `width`, and its size; false when all match.
    bool firstMismatch(uint64_t width, uint64_t* step, uint64_t* size) const;
    // Rewinds to the first step; after it, next() gives the steps in order.
    void rewind();
    // The next step's values (`width` of them once firstMismatch is false).
    // Throws InputHostFailure, before the step is given, when the second
    // reading cannot be read, gives a step of another width, reads past the
    // bytes of the first, or ends on bytes other than the first's.
    const double* next(uint64_t width);
    // After the last step: reads what is left and throws InputHostFailure
    // unless the second reading saw the same bytes as the first.
    void finish();

private:
    // The second reading's next line; its failures as InputHostFailure.
    bool nextLine(std::vector<double>* values, uint64_t* size);
    bool sameBytesSoFar() const;

    std::FILE* in_ = nullptr;
    std::string name_;
    std::optional<std::fpos_t> start_;  // where a regular file's input begins
    std::unique_ptr<SpillFile> spill_;
    std::optional<LineReader> reader_;
    ByteDigest checked_;  // what the second reading must see: the input's bytes, or the copy's
    std::vector<double> values_;
    uint64_t count_ = 0;
    uint64_t firstSize_ = 0;
    uint64_t otherStep_ = 0;
    std::optional<uint64_t> otherSize_;
};

}  // namespace simhost

#endif
