#include "standin/simhost/input_steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace simhost {

namespace {

// Separators between values: white space (as a stream reads it) and commas.
bool isSeparator(char c) { return c == ' ' || c == ',' || (c >= '\t' && c <= '\r'); }

// A whole number of at most 15 digits, with an optional minus: exactly what
// strtod makes of it, without its cost. False for anything else.
bool parseWholeNumber(const char* begin, const char* end, double* value) {
    const bool negative = begin != end && *begin == '-';
    const char* digits = negative ? begin + 1 : begin;
    // Fifteen digits reach at most 999999999999999, below 2^53, so the conversion to double is
    // exact. An empty token or a lone "-" is refused here too.
    if (digits == end || end - digits > 15) return false;
    int64_t v = 0;
    for (const char* p = digits; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    const double magnitude = static_cast<double>(v);
    *value = negative ? -magnitude : magnitude;  // "-0" is -0.0, as strtod reads it
    return true;
}

// Any number strtod reads in full, but hexadecimal.
bool parseAnyNumber(const char* begin, const char* end, double* value) {
    if (begin == end) return false;
    // strtod reads hexadecimal and "infinity" too; keep to what users type.
    for (const char* p = begin; p != end; ++p) {
        if (*p == 'x' || *p == 'X') return false;
    }
    // The token lies inside a larger buffer with no terminator, so strtod gets a copy that has
    // one.
    const std::string token(begin, end);
    char* parsedEnd = nullptr;
    const double v = std::strtod(token.c_str(), &parsedEnd);
    // strtod must have used the whole token: for "1.5abc" it stops after "1.5" and the token is
    // refused.
    if (parsedEnd != token.c_str() + token.size()) return false;
    *value = v;
    return true;
}

std::string systemReason() { return std::strerror(errno); }

#if defined(_WIN32)
// The system's own text for a Windows error code, without its full stop and line end.
std::string windowsReason(DWORD code) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' ||
                          text[length - 1] == '.')) {
        --length;
    }
    return length != 0 ? std::string(text, length) : "error " + std::to_string(code);
}
#endif

}  // namespace

void ByteDigest::add(const char* bytes, size_t count) {
    uint64_t h = hash;
    for (size_t i = 0; i < count; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
    hash = h;
    size += count;
}

bool parseNumber(const char* begin, const char* end, double* value) {
    // The quick parser refuses forms such as "+5" or "1e3", which then go to strtod. *value is
    // written only on success.
    return parseWholeNumber(begin, end, value) || parseAnyNumber(begin, end, value);
}

std::string temporaryFolder() {
#if defined(_WIN32)
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // A length above MAX_PATH means the path did not fit and the buffer holds no usable folder.
    if (length == 0 || length > MAX_PATH) return ".";
    return std::string(folder, length);
#else
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
#endif
}

// The copy of an input that cannot be read twice: held in memory while it is
// small, then an unnamed file in the temporary folder, gone when the program
// ends, however it ends (unlinked at once; on Windows, deleted when its last
// handle closes).
class SpillFile {
public:
    ~SpillFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    void write(const char* text, size_t size) {
        buffer_.append(text, size);
        if (buffer_.size() >= FLUSH_SIZE) flush();
    }
    void put(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= FLUSH_SIZE) flush();
    }
    // Ends the writing: a copy that never outgrew the buffer stays in memory
    // (held()); a larger one is flushed and its file rewound (file()).
    void end() {
        if (file_ == nullptr) return;
        flush();
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) fail("write");
    }
    std::FILE* file() const { return file_; }
    const std::string& held() const { return buffer_; }
    // What went into the file: what its reading back must see.
    const ByteDigest& written() const { return written_; }
    // A failed reading back of the file, as the program reports it.
    std::string readBackFailure(const std::string& reason) const {
        return "cannot read back the temporary file for the input in " + folder_ + ": " + reason;
    }

private:
    // 65536 bytes. A copy of 65535 bytes stays in memory; one byte more creates the file.
    static constexpr size_t FLUSH_SIZE = 1 << 16;

    [[noreturn]] void fail(const char* what, const std::string& reason = systemReason()) {
        throw InputHostFailure{std::string("cannot ") + what + " a temporary file for the input in " + folder_ + ": " +
                               reason};
    }
    void open() {
        folder_ = temporaryFolder();
#if defined(_WIN32)
        char path[MAX_PATH + 1];
        if (GetTempFileNameA(folder_.c_str(), "shs", 0, path) == 0) fail("make", windowsReason(GetLastError()));
        const int fd = _open(path, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED);
        if (fd < 0) {
            const int reason = errno;
            DeleteFileA(path);
            errno = reason;
            fail("make");
        }
        file_ = _fdopen(fd, "w+b");
#else
        std::string path = folder_ + "/simhost-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0) fail("make");
        unlink(path.c_str());
        file_ = fdopen(fd, "w+b");
        if (file_ == nullptr) close(fd);
#endif
        if (file_ == nullptr) fail("make");
    }
    void flush() {
        if (buffer_.empty()) return;
        if (file_ == nullptr) open();
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) fail("write");
        written_.add(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    ByteDigest written_;
    std::FILE* file_ = nullptr;
    std::string folder_;
    std::string buffer_;
};

LineReader::LineReader(std::FILE* in, std::string name, SpillFile* copy)
    : in_(in), name_(std::move(name)), copy_(copy), buffer_(PIECE) {}

// Reads the text in place, so the string must outlive the reader. Starting with atEnd_ set keeps
// fill from touching the null stream.
LineReader::LineReader(const std::string& text, std::string name)
    : in_(nullptr),
      name_(std::move(name)),
      copy_(nullptr),
      pos_(text.data()),
      end_(text.data() + text.size()),
      atEnd_(true) {}

bool LineReader::fill() {
    if (atEnd_) return false;
    const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), in_);
    if (got == 0) {
        if (std::ferror(in_)) throw ReadFailure{systemReason()};
        atEnd_ = true;
        return false;
    }
    digest_.add(buffer_.data(), got);
    pos_ = buffer_.data();
    end_ = pos_ + got;
    return true;
}

void LineReader::badValue(const char* begin, const char* end) const {
    constexpr size_t SHOWN = 40;
    const bool tooLong = static_cast<size_t>(end - begin) > MAX_VALUE_LENGTH;
    const std::string shown = tooLong ? std::string(begin, SHOWN) + "..." : std::string(begin, end);
    throw InputError{name_ + " line " + std::to_string(lineNumber_) + ": '" + shown + "' " +
                     (tooLong ? "(more than " + std::to_string(MAX_VALUE_LENGTH) + " characters) " : "") +
                     "is not a number"};
}

void LineReader::addValue(const char* begin, const char* end, std::vector<double>* values) {
    double v = 0;
    if (static_cast<size_t>(end - begin) > MAX_VALUE_LENGTH || !parseNumber(begin, end, &v)) badValue(begin, end);
    // The copy keeps the value's own characters, not the parsed number, so the second pass parses
    // the same text. Separators shrink to one space: "1,,2  3" is stored as "1 2 3".
    if (copy_ != nullptr) {
        if (lineSize_ != 0) copy_->put(' ');
        copy_->write(begin, static_cast<size_t>(end - begin));
    }
    // The checking pass gives no vector and only counts.
    if (values != nullptr) values->push_back(v);
    ++lineSize_;
}

// Returns one line that holds values per call, and false once the input ends with none left. A
// value or a comment may span several pieces; inValue_, carried_ and inComment_ carry it over each
// refill.
bool LineReader::nextLine(std::vector<double>* values, uint64_t* size) {
    for (;;) {
        if (pos_ == end_ && !fill()) {
            // The last line, whether or not a newline ends it.
            if (inValue_) addValue(carried_.data(), carried_.data() + carried_.size(), values);
            inValue_ = false;
            carried_.clear();
            *size = lineSize_;
            lineSize_ = 0;
            return *size != 0;
        }
        if (inComment_) {
            const void* newline = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
            if (newline == nullptr) {
                pos_ = end_;
                continue;
            }
            // Stops on the newline itself, so the loop below still counts the line.
            pos_ = static_cast<const char*>(newline);
            inComment_ = false;
        }
        if (inValue_) {
            const char* valueEnd = pos_;
            while (valueEnd != end_ && !isSeparator(*valueEnd)) ++valueEnd;
            // Takes at most one character over the limit, enough to trip the test below without
            // storing a huge token.
            carried_.append(pos_, std::min(static_cast<size_t>(valueEnd - pos_), MAX_VALUE_LENGTH + 1));
            if (carried_.size() > MAX_VALUE_LENGTH) badValue(carried_.data(), carried_.data() + carried_.size());
            pos_ = valueEnd;
            // The value fills this piece as well, so wait for more. A piece ending in "12"
            // followed by one starting "34 " gives 1234.
            if (valueEnd == end_) continue;
            addValue(carried_.data(), carried_.data() + carried_.size(), values);
            inValue_ = false;
            carried_.clear();
        }
        while (pos_ != end_) {
            const char c = *pos_;
            if (c == '\n') {
                ++pos_;
                ++lineNumber_;
                atLineStart_ = true;
                // Blank and comment lines yield no step and are left out of the copy, but they
                // were counted above so that errors name the right line.
                if (lineSize_ == 0) continue;
                if (copy_ != nullptr) copy_->put('\n');
                *size = lineSize_;
                lineSize_ = 0;
                return true;
            }
            if (atLineStart_) {
                if (c == ' ' || c == '\t') {
                    ++pos_;
                    continue;
                }
                atLineStart_ = false;
                // A comment can only open a line, after blanks or tabs. In "1 #2" the "#2" is
                // taken as a value and refused.
                if (c == '#') {
                    inComment_ = true;
                    break;
                }
            }
            if (isSeparator(c)) {
                ++pos_;
                continue;
            }
            const char* valueEnd = pos_;
            while (valueEnd != end_ && !isSeparator(*valueEnd)) ++valueEnd;
            // Even a complete-looking value is held back here, because its next digit may open the
            // next piece.
            if (valueEnd == end_) {
                // Runs on into the next piece.
                if (static_cast<size_t>(valueEnd - pos_) > MAX_VALUE_LENGTH) badValue(pos_, valueEnd);
                carried_.assign(pos_, valueEnd);
                inValue_ = true;
                pos_ = end_;
                break;
            }
            addValue(pos_, valueEnd, values);
            pos_ = valueEnd;
        }
    }
}

// Defined after SpillFile because deleting it through a unique_ptr needs the complete type.
InputSteps::InputSteps() = default;
InputSteps::~InputSteps() = default;

void InputSteps::check(std::FILE* in, const std::string& name) {
    in_ = in;
    name_ = name;
    struct stat status;
    std::fpos_t start;
    const bool again = fstat(fileno(in), &status) == 0 && S_ISREG(status.st_mode) && std::fgetpos(in, &start) == 0;
    if (again) {
        start_ = start;
    } else {
        spill_ = std::make_unique<SpillFile>();
    }
    LineReader reader(in, name, spill_.get());
    uint64_t size = 0;
    try {
        while (reader.nextLine(nullptr, &size)) {
            if (count_ == 0) {
                firstSize_ = size;
            } else if (size != firstSize_ && !otherSize_) {
                otherStep_ = count_;
                otherSize_ = size;
            }
            ++count_;
        }
    } catch (const ReadFailure& failure) {
        throw InputError{"cannot read " + name + ": " + failure.reason};
    }
    if (spill_ != nullptr) spill_->end();
    checked_ = spill_ != nullptr ? spill_->written() : reader.digest();
}

bool InputSteps::firstMismatch(uint64_t width, uint64_t* step, uint64_t* size) const {
    if (count_ == 0) return false;
    // If the first step already differs it is the earliest mismatch; otherwise the first line
    // unlike it is. For sizes 3, 3, 2, width 4 reports step 0 with size 3, and width 3 reports
    // step 2 with size 2.
    if (firstSize_ != width) {
        *step = 0;
        *size = firstSize_;
        return true;
    }
    if (!otherSize_) return false;
    *step = otherStep_;
    *size = *otherSize_;
    return true;
}

void InputSteps::rewind() {
    // No reader is made for an input without steps, so next must not be called then.
    if (count_ == 0) return;
    if (spill_ != nullptr && spill_->file() != nullptr) {
        // SpillFile::end has already put this file back at its start.
        reader_.emplace(spill_->file(), name_, nullptr);
        return;
    }
    if (spill_ != nullptr) {
        reader_.emplace(spill_->held(), name_);
        return;
    }
    std::clearerr(in_);
    if (std::fsetpos(in_, &*start_) != 0) {
        throw InputHostFailure{"cannot read " + name_ + " again: " + systemReason()};
    }
    reader_.emplace(in_, name_, nullptr);
}

bool InputSteps::nextLine(std::vector<double>* values, uint64_t* size) {
    try {
        return reader_->nextLine(values, size);
    } catch (const InputError&) {
        throw InputHostFailure{name_ + " changed while it was read"};  // a value that was a number is none now
    } catch (const ReadFailure& failure) {
        throw InputHostFailure{spill_ != nullptr ? spill_->readBackFailure(failure.reason)
                                                 : "cannot read " + name_ + " again: " + failure.reason};
    }
}

bool InputSteps::sameBytesSoFar() const {
    // A copy held in memory is never read from a stream: nothing can change it.
    if (spill_ != nullptr && spill_->file() == nullptr) return true;
    // Once as many bytes are read as the first reading saw, the hash covers
    // them all: a change of the same size shows before the first step of a
    // short input.
    const ByteDigest& seen = reader_->digest();
    return seen == checked_ || (seen.size < checked_.size && !reader_->atEnd());
}

const double* InputSteps::next(uint64_t width) {
    values_.clear();
    uint64_t size = 0;
    // What was checked is read again: anything else means the file changed.
    // A last line is given only once the whole second reading is known to
    // match the first, so that it never runs on text that was not checked.
    if (!nextLine(&values_, &size) || size != width || !sameBytesSoFar()) {
        throw InputHostFailure{name_ + " changed while it was read"};
    }
    return values_.data();
}

void InputSteps::finish() {
    if (count_ == 0) return;
    uint64_t size = 0;
    if (nextLine(nullptr, &size) || !sameBytesSoFar()) throw InputHostFailure{name_ + " changed while it was read"};
}

}  // namespace simhost
