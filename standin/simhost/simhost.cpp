// simhost: the stand-in host as a program. Loads the built module, places a
// chain of blocks between a source and a sink, settles their dimensions and
// runs one output step per line of input.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "standin/host_side/module_loader.h"
#include "standin/simhost/engine.h"

namespace {

const char USAGE[] = R"(usage: simhost [options]

Runs the quarvelmonde block on the stand-in host: source -> block 1 -> ... ->
block K -> sink, through the module's mexFunction only.

  --module PATH        the module to load (default: the one built beside simhost)
  --block "BITS TYPE"  one block's dialog values, repeatable, in chain order
  --bits V --type V    the same, for a single block
  --frame MODE         the source's frame status: sample (default), frame, inherited
  --in-dims D          the source's dimensions: W, RxC (or RxCxP)
  --out-dims D         the sink's dimensions; at least one of the two is needed
  --input FILE         one output step per line (- for standard input); values
                       separated by spaces, tabs or commas, as many as the
                       first block's input width; lines holding only
                       separators, and lines whose first character other
                       than a space or tab is #, are skipped
  --sizes              print the sizes vector of a direct call with the given
                       dialog values, one entry per line, and exit
  --trace              one line per call into the module, on standard error
  --help               this text

A dialog value is a number (8, -0, 2.5, NaN, Inf, -Inf), [] (empty) or a
bracketed row [a b ...].

Output: "block K: in D F, out D" per block, then the last block's output
values of each step on one line.
Exit status: 0 done; 1 a message from the block or the module; 2 a bad
command line or input, or input that cannot be read; 3 the results could
not be written, or the host ran out of memory.
)";

// Exit statuses, as the usage text gives them.
constexpr int EXIT_MESSAGE = 1;
constexpr int EXIT_BAD_USAGE = 2;
constexpr int EXIT_HOST_FAILED = 3;

struct UsageError {
    std::string message;
};

[[noreturn]] void usageError(const std::string& message) { throw UsageError{message}; }

// A whole number of at most 15 digits, with an optional minus: exactly what
// strtod makes of it, without its cost. False for anything else.
bool parseWholeNumber(const char* begin, const char* end, double* value) {
    const bool negative = begin != end && *begin == '-';
    const char* digits = negative ? begin + 1 : begin;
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
bool parseAnyNumber(const std::string& token, double* value) {
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size()) return false;
    // strtod reads hexadecimal and "infinity" too; keep to what users type.
    if (token.find_first_of("xX") != std::string::npos) return false;
    *value = v;
    return true;
}

bool parseNumber(const std::string& token, double* value) {
    return parseWholeNumber(token.data(), token.data() + token.size(), value) || parseAnyNumber(token, value);
}

// One dialog value: a number, [] or a bracketed row.
standin::HostArray parseDialogValue(const std::string& token) {
    double v = 0;
    if (token.empty()) usageError("'' is not a dialog value");
    if (token.front() != '[') {
        if (!parseNumber(token, &v)) usageError("'" + token + "' is not a dialog value");
        return standin::scalar(v);
    }
    if (token.back() != ']') usageError("'" + token + "' is missing its ]");
    std::istringstream inner(token.substr(1, token.size() - 2));
    std::vector<double> values;
    for (std::string item; inner >> item;) {
        if (!parseNumber(item, &v)) usageError("'" + item + "' in '" + token + "' is not a number");
        values.push_back(v);
    }
    if (values.empty()) return standin::emptyArray();
    return standin::doubleArray(1, values.size(), values);
}

// "BITS TYPE": values separated by spaces, a bracketed row counting as one.
std::vector<standin::HostArray> parseBlock(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    int depth = 0;
    for (char c : text) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (depth < 0 || depth > 1) usageError("unbalanced brackets in '" + text + "'");
        if ((c == ' ' || c == '\t') && depth == 0) {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (depth != 0) usageError("unbalanced brackets in '" + text + "'");
    if (!current.empty()) tokens.push_back(current);
    if (tokens.empty()) usageError("--block needs its dialog values");
    std::vector<standin::HostArray> values;
    for (const std::string& token : tokens) values.push_back(parseDialogValue(token));
    return values;
}

standin::Extents parseExtents(const std::string& text) {
    standin::Extents extents;
    std::string rest = text;
    for (;;) {
        const size_t x = rest.find('x');
        const std::string item = rest.substr(0, x);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || end != item.c_str() + item.size() || errno != 0 || v < 1 || v > 2147483647L) {
            usageError("'" + text + "' is not a dimension list (W, RxC or RxCxP, each a positive whole number)");
        }
        extents.push_back(static_cast<int32_t>(v));
        if (extents.size() > 3) usageError("'" + text + "' has more than three dimensions (W, RxC or RxCxP)");
        if (x == std::string::npos) break;
        rest = rest.substr(x + 1);
    }
    return extents;
}

int parseFrame(const std::string& text) {
    if (text == "sample") return FRAME_SAMPLE_BASED;
    if (text == "frame") return FRAME_FRAME_BASED;
    if (text == "inherited") return FRAME_INHERITED;
    usageError("--frame must be sample, frame or inherited, not '" + text + "'");
}

// Separators between values: white space (as a stream reads it) and commas.
bool isSeparator(char c) { return c == ' ' || c == ',' || (c >= '\t' && c <= '\r'); }

struct HostFailure {
    std::string message;
};

// Every step's values, read and checked before anything runs, in bounded
// memory whatever the input's length: the input is read in pieces, each
// line's values are checked as it ends and written to a temporary file, and
// the steps are read back from it one at a time.
class Steps {
public:
    ~Steps() {
        if (spill_ != nullptr) std::fclose(spill_);
    }
    // Reads and checks all of `in`; a bad value or a failed read is a usage error.
    void readAll(std::FILE* in, const std::string& name) {
        std::vector<char> buffer(PIECE);
        std::string line;  // the line the last piece ended inside
        int number = 1;
        for (;;) {
            const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
            if (got == 0) {
                if (std::ferror(in)) usageError("cannot read " + name + ": " + std::strerror(errno));
                break;
            }
            const char* p = buffer.data();
            const char* const end = p + got;
            while (p != end) {
                const char* lineEnd = std::find(p, end, '\n');
                if (lineEnd == end) {
                    line.append(p, end);
                    break;
                }
                if (line.empty()) {
                    readLine(p, lineEnd, name, number);
                } else {
                    line.append(p, lineEnd);
                    readLine(line.data(), line.data() + line.size(), name, number);
                    line.clear();
                }
                ++number;
                p = lineEnd + 1;
            }
        }
        if (!line.empty()) readLine(line.data(), line.data() + line.size(), name, number);
        flushValues();
        if (spill_ != nullptr && (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0)) {
            throw HostFailure{std::string("cannot write the temporary file for the input: ") + std::strerror(errno)};
        }
    }

    size_t count() const { return count_; }
    // The first step whose size differs from `width`, and its size; false when all match.
    bool firstMismatch(size_t width, size_t* step, size_t* size) const {
        if (count_ == 0) return false;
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
    // The next step's `width` values (all steps are that wide once firstMismatch is false).
    const double* next(size_t width) {
        values_.resize(width);
        if (width != 0 && std::fread(values_.data(), sizeof(double), width, spill_) != width) {
            throw HostFailure{"cannot read back the temporary file for the input"};
        }
        return values_.data();
    }

private:
    static constexpr size_t PIECE = 1 << 16;

    void readLine(const char* p, const char* lineEnd, const std::string& name, int number) {
        const char* first = p;
        while (first != lineEnd && (*first == ' ' || *first == '\t')) ++first;
        if (first != lineEnd && *first == '#') return;
        size_t size = 0;
        for (const char* q = p; q != lineEnd;) {
            while (q != lineEnd && isSeparator(*q)) ++q;
            const char* itemEnd = q;
            while (itemEnd != lineEnd && !isSeparator(*itemEnd)) ++itemEnd;
            if (q == itemEnd) break;
            double v = 0;
            if (!parseWholeNumber(q, itemEnd, &v) && !parseAnyNumber(std::string(q, itemEnd), &v)) {
                usageError(name + " line " + std::to_string(number) + ": '" + std::string(q, itemEnd) +
                           "' is not a number");
            }
            values_.push_back(v);
            ++size;
            q = itemEnd;
        }
        if (size == 0) return;
        if (count_ == 0) {
            firstSize_ = size;
        } else if (size != firstSize_ && !otherSize_) {
            otherStep_ = count_;
            otherSize_ = size;
        }
        ++count_;
        if (values_.size() >= PIECE) flushValues();
    }
    // The temporary file is made only once the input has been read from: a
    // closed standard input must fail to read, not read the file that took
    // its place.
    void flushValues() {
        if (values_.empty()) return;
        if (spill_ == nullptr) spill_ = std::tmpfile();
        if (spill_ == nullptr) throw HostFailure{"cannot make a temporary file for the input"};
        if (std::fwrite(values_.data(), sizeof(double), values_.size(), spill_) != values_.size()) {
            throw HostFailure{std::string("cannot write the temporary file for the input: ") + std::strerror(errno)};
        }
        values_.clear();
    }

    std::FILE* spill_ = nullptr;
    std::vector<double> values_;
    size_t count_ = 0;
    size_t firstSize_ = 0;
    size_t otherStep_ = 0;
    std::optional<size_t> otherSize_;
};

// Appends v as "%.17g" prints it. Whole numbers below 2^53, all that the
// block writes, are printed directly: %.17g shows them as plain integers.
void appendValue(std::string* out, double v) {
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
        char digits[24];
        int n = 0;
        uint64_t magnitude = static_cast<uint64_t>(std::fabs(v));
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (std::signbit(v)) out->push_back('-');
        while (n > 0) out->push_back(digits[--n]);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    out->append(text);
}

// Standard output in large writes; flushed before any message on standard
// error, so that the lines before a failure are out first. With the trace
// on, every line is flushed as it ends, so that each step's trace lines
// follow the results of the steps before it. A failed write is remembered
// and reported by finish().
class Output {
public:
    explicit Output(bool lineByLine) : flushSize_(lineByLine ? 0 : FLUSH_SIZE) {}
    // What an exception left buffered still goes out before its message.
    ~Output() { flush(); }
    std::string& line() { return buffer_; }
    void endLine() {
        buffer_.push_back('\n');
        if (buffer_.size() > flushSize_) flush();
    }
    void write(const std::string& text) {
        buffer_ += text;
        flush();
    }
    void flush() {
        const bool written = buffer_.empty() || std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        // The first failure's reason is the one reported.
        if ((!written || std::fflush(stdout) != 0) && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
        buffer_.clear();
    }
    // Flushes; the status to exit with (`status`, or EXIT_HOST_FAILED with a
    // message when the results did not all reach standard output).
    int finish(int status) {
        flush();
        if (failure_ == 0) return status;
        std::cerr << "simhost: cannot write the results: " << std::strerror(failure_) << "\n";
        return EXIT_HOST_FAILED;
    }

private:
    static constexpr size_t FLUSH_SIZE = 1 << 16;
    size_t flushSize_;
    std::string buffer_;
    int failure_ = 0;
};

struct Options {
    std::string modulePath;
    std::vector<std::vector<standin::HostArray>> blocks;
    std::optional<std::string> bits, type;
    int frame = FRAME_SAMPLE_BASED;
    std::optional<standin::Extents> inDims, outDims;
    std::optional<std::string> input;
    bool sizes = false;
    bool trace = false;
    bool help = false;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--module") {
            options.modulePath = value();
        } else if (arg == "--block") {
            options.blocks.push_back(parseBlock(value()));
        } else if (arg == "--bits") {
            options.bits = value();
        } else if (arg == "--type") {
            options.type = value();
        } else if (arg == "--frame") {
            options.frame = parseFrame(value());
        } else if (arg == "--in-dims") {
            options.inDims = parseExtents(value());
        } else if (arg == "--out-dims") {
            options.outDims = parseExtents(value());
        } else if (arg == "--input") {
            options.input = value();
        } else if (arg == "--sizes") {
            options.sizes = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else {
            usageError("unknown option '" + arg + "'");
        }
    }
    if (options.help) return options;
    if (options.bits || options.type) {
        if (!options.bits || !options.type) usageError("--bits and --type go together");
        if (!options.blocks.empty()) usageError("use either --block or --bits with --type");
        std::vector<standin::HostArray> block;
        block.push_back(parseDialogValue(*options.bits));
        block.push_back(parseDialogValue(*options.type));
        options.blocks.push_back(std::move(block));
    }
    if (options.blocks.empty()) usageError("no block: give --block \"BITS TYPE\" or --bits V --type V");
    if (options.sizes) return options;
    if (!options.inDims && !options.outDims) usageError("give --in-dims, --out-dims or both");
    return options;
}

// A message on standard error after the results so far; the status to exit with.
int fail(Output& out, const std::string& message, int status) {
    out.flush();
    std::cerr << message << "\n";
    return out.finish(status);
}

// A stage of the engine that did not end well, reported as the program does.
int fail(Output& out, const standin::StageResult& result) {
    return fail(out, "simhost: " + result.message,
                result.failure == standin::Failure::BAD_INPUT ? EXIT_BAD_USAGE : EXIT_MESSAGE);
}

int run(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    // A closed standard output fails at once: a file opened later (the
    // input's temporary file) would take its place and receive the results.
    struct stat status;
    if (fstat(fileno(stdout), &status) != 0) {
        std::cerr << "simhost: cannot write the results: " << std::strerror(errno) << "\n";
        return EXIT_HOST_FAILED;
    }
    Output out(options.trace);
    if (options.help) {
        out.write(USAGE);
        return out.finish(0);
    }
    Steps steps;
    if (options.input) {
        if (*options.input == "-") {
            steps.readAll(stdin, "standard input");
        } else {
            std::FILE* file = std::fopen(options.input->c_str(), "rb");
            if (file == nullptr) usageError("cannot open " + *options.input + ": " + std::strerror(errno));
            struct Closer {
                std::FILE* f;
                ~Closer() { std::fclose(f); }
            } closer{file};
            steps.readAll(file, *options.input);
        }
    }

    const std::string path = options.modulePath.empty() ? standin::defaultModulePath() : options.modulePath;
    standin::LoadedModule module(path);
    if (module.entry() == nullptr) {
        return fail(out, "simhost: cannot load " + path + ": " + module.error(), EXIT_BAD_USAGE);
    }

    if (options.sizes) {
        std::vector<double> vector;
        const standin::StageResult result =
            standin::sizesVector(module.entry(), std::move(options.blocks.front()), &vector);
        if (!result.ok()) return fail(out, result);
        for (double v : vector) {
            appendValue(&out.line(), v);
            out.endLine();
        }
        return out.finish(0);
    }

    standin::TraceLine trace;
    if (options.trace) trace = [](const std::string& line) { std::cerr << "simhost: " << line << "\n"; };
    standin::Engine engine(module.entry(), module.functionName(), trace);
    for (auto& block : options.blocks) {
        if (standin::StageResult o = engine.addBlock(std::move(block)); !o.ok()) return fail(out, o);
    }
    if (standin::StageResult o = engine.negotiate(options.frame, options.inDims, options.outDims); !o.ok()) {
        return fail(out, o);
    }
    const size_t width = static_cast<size_t>(engine.inputWidth() > 0 ? engine.inputWidth() : 0);
    size_t badStep = 0, badSize = 0;
    if (steps.firstMismatch(width, &badStep, &badSize)) {
        return fail(out,
                    "simhost: input step " + std::to_string(badStep + 1) + ": " + std::to_string(badSize) +
                        " values, but block 1's input width is " + std::to_string(width),
                    EXIT_BAD_USAGE);
    }
    for (const std::string& line : engine.describe()) {
        out.line() += line;
        out.endLine();
    }
    out.flush();
    for (size_t i = 0; i < steps.count(); ++i) {
        if (standin::StageResult o = engine.step(steps.next(width), width); !o.ok()) return fail(out, o);
        const std::vector<double>& output = engine.output();
        for (size_t k = 0; k < output.size(); ++k) {
            if (k != 0) out.line().push_back(' ');
            appendValue(&out.line(), output[k]);
        }
        out.endLine();
    }
    return out.finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Results already buffered are written first, by the Output's finish in
    // run; here only standard output's own buffer is left to flush.
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::fflush(stdout);
        std::cerr << "simhost: " << error.message << "\n(simhost --help shows the options)\n";
        return EXIT_BAD_USAGE;
    } catch (const HostFailure& failure) {
        std::fflush(stdout);
        std::cerr << "simhost: " << failure.message << "\n";
        return EXIT_HOST_FAILED;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::cerr << "simhost: out of memory\n";
        return EXIT_HOST_FAILED;
    }
}
