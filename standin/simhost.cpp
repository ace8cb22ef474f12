// simhost: the stand-in host as a program. Loads the built module, places a
// chain of blocks between a source and a sink, settles their dimensions and
// runs one output step per line of input.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin/engine.h"
#include "standin/module_loader.h"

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
                       separated by spaces or commas, as many as the first
                       block's input width; blank lines and lines
                       starting with # are skipped
  --sizes              print the sizes vector of a direct call with the given
                       dialog values, one entry per line, and exit
  --trace              one line per call into the module, on standard error
  --help               this text

A dialog value is a number (8, -0, 2.5, NaN, Inf, -Inf), [] (empty) or a
bracketed row [a b ...].

Output: "block K: in D F, out D" per block, then the last block's output
values of each step on one line.
Exit status: 0 done; 1 a message from the block or the module; 2 a bad
command line or input.
)";

// Carries a bad command line or bad input up to main, which turns it into exit status 2. It is not
// derived from std::exception, so a handler must name it.
struct UsageError {
    std::string message;
};

// Being noreturn, it lets parseFrame end with a call to it and no return value.
[[noreturn]] void usageError(const std::string& message) { throw UsageError{message}; }

// Accepts a token only if strtod consumes all of it, so "8" passes and "8b" does not. *value is
// written only on success.
bool parseNumber(const std::string& token, double* value) {
    // For an empty token strtod stops where it started, which is also the end, so the check below
    // would accept it as 0.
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

// One dialog value: a number, [] or a bracketed row.
standin::HostArray parseDialogValue(const std::string& token) {
    double v = 0;
    if (token.front() != '[') {
        if (!parseNumber(token, &v)) usageError("'" + token + "' is not a dialog value");
        return standin::scalar(v);
    }
    // A lone "[" fails here too, so the token has at least two characters when the brackets are
    // cut off below.
    if (token.back() != ']') usageError("'" + token + "' is missing its ]");
    // "[8 16]" becomes "8 16" and then a 1x2 array; "[]" leaves nothing to read and gives the
    // empty array.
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
    // Bracket depth, which is 0 or 1 after each accepted character. It decides whether a blank
    // ends a token: "8 [1 2]" gives the two tokens "8" and "[1 2]".
    int depth = 0;
    for (char c : text) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        // Checked at each character, so "]8[" is refused although its brackets balance in number,
        // and so is a nested "[[".
        if (depth < 0 || depth > 1) usageError("unbalanced brackets in '" + text + "'");
        if ((c == ' ' || c == '\t') && depth == 0) {
            // Runs of blanks leave `current` empty and so produce no tokens.
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            // Blanks inside brackets are kept, because parseDialogValue splits the row on them.
            current += c;
        }
    }
    if (depth != 0) usageError("unbalanced brackets in '" + text + "'");
    // The last token usually has no blank after it to end it.
    if (!current.empty()) tokens.push_back(current);
    if (tokens.empty()) usageError("--block needs its dialog values");
    std::vector<standin::HostArray> values;
    for (const std::string& token : tokens) values.push_back(parseDialogValue(token));
    return values;
}

// Splits at each 'x' and reads every part as a decimal integer: "2x3" gives {2, 3}. A missing
// part, as in "2x" or "x3", is an empty item and is refused.
standin::Extents parseExtents(const std::string& text) {
    standin::Extents extents;
    std::string rest = text;
    for (;;) {
        const size_t x = rest.find('x');
        // With no 'x' left, x is npos and substr takes the whole rest; the loop then ends after
        // this item.
        const std::string item = rest.substr(0, x);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(item.c_str(), &end, 10);
        // The errno test matters where long has 32 bits: strtol clamps 2147483648 to 2147483647,
        // which would pass the range test. The upper bound keeps the cast to int32_t exact.
        if (item.empty() || end != item.c_str() + item.size() || errno != 0 || v < 1 || v > 2147483647L) {
            usageError("'" + text + "' is not a dimension list (W, RxC or RxCxP, each a positive whole number)");
        }
        extents.push_back(static_cast<int32_t>(v));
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

// Every step's values, read and checked before anything runs.
std::vector<std::vector<double>> readSteps(std::istream& in, const std::string& name) {
    std::vector<std::vector<double>> steps;
    std::string line;
    // The number advances for skipped lines too, so an error names the line as an editor counts
    // it.
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t first = line.find_first_not_of(" \t"); first != std::string::npos && line[first] == '#') {
            continue;
        }
        for (char& c : line) {
            // Commas become blanks, so "1,2", "1, 2" and "1,,2" all read as two values.
            if (c == ',' || c == '\t' || c == '\r') c = ' ';
        }
        std::istringstream items(line);
        std::vector<double> values;
        for (std::string item; items >> item;) {
            double v = 0;
            if (!parseNumber(item, &v)) {
                usageError(name + " line " + std::to_string(number) + ": '" + item + "' is not a number");
            }
            values.push_back(v);
        }
        // A line without values adds no step, so step numbers can be lower than line numbers.
        if (!values.empty()) steps.push_back(std::move(values));
    }
    // Reaching the end of the input also stops getline but does not set bad(); only a real read
    // error does.
    if (in.bad()) usageError("cannot read " + name);
    return steps;
}

// Seventeen significant digits are enough to read the same double back, at the price of output
// such as 0.10000000000000001 for 0.1.
std::string formatValue(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The optional fields tell an option that was not given from one given with any value;
// parseOptions relies on this for its checks. `blocks` owns the dialog arrays until run moves them
// out.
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

// Reads the options in order and then checks the combinations. A repeated --block adds a block to
// the chain, while for other options with a value the last one wins.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i past the value, so the loop does not read it as an option. The next argument is
        // taken whatever it looks like, which is how "--input -" works.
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
    // Help skips the combination checks, but a malformed option anywhere on the line has already
    // thrown.
    if (options.help) return options;
    if (options.bits || options.type) {
        if (!options.bits || !options.type) usageError("--bits and --type go together");
        if (!options.blocks.empty()) usageError("use either --block or --bits with --type");
        std::vector<standin::HostArray> block;
        block.push_back(parseDialogValue(*options.bits));
        block.push_back(parseDialogValue(*options.type));
        // From here on a single block looks the same whichever way it was given.
        options.blocks.push_back(std::move(block));
    }
    if (options.blocks.empty()) usageError("no block: give --block \"BITS TYPE\" or --bits V --type V");
    // A sizes query uses no dimensions, so it returns before they are demanded.
    if (options.sizes) return options;
    if (!options.inDims && !options.outDims) usageError("give --in-dims, --out-dims or both");
    return options;
}

// Parses the options, reads all input, loads the module, settles the dimensions and then runs the
// steps. Each stage returns its own exit status on failure, so a later stage can rely on the
// earlier ones.
int run(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    if (options.help) {
        std::cout << USAGE;
        return 0;
    }
    // Stays empty without --input; the program then settles and prints the dimensions and runs no
    // step.
    std::vector<std::vector<double>> steps;
    if (options.input) {
        if (*options.input == "-") {
            steps = readSteps(std::cin, "standard input");
        } else {
            std::ifstream file(*options.input);
            if (!file) usageError("cannot open " + *options.input);
            steps = readSteps(file, *options.input);
        }
    }

    const std::string path = options.modulePath.empty() ? standin::defaultModulePath() : options.modulePath;
    // Declared before the engine, so it is destroyed after it and the entry point stays loaded as
    // long as the engine exists.
    standin::LoadedModule module(path);
    if (module.entry() == nullptr) {
        std::cerr << "simhost: cannot load " << path << ": " << module.error() << "\n";
        return 2;
    }

    if (options.sizes) {
        std::vector<double> vector;
        // Only the first block is queried; further --block options have no effect with --sizes.
        const standin::Outcome outcome = standin::sizesQuery(module.entry(), std::move(options.blocks.front()), &vector);
        if (!outcome.ok()) {
            std::cerr << outcome.message << "\n";
            return outcome.exitStatus;
        }
        for (double v : vector) std::cout << formatValue(v) << "\n";
        return 0;
    }

    standin::Engine engine(module.entry(), module.functionName(), options.trace ? &std::cerr : nullptr);
    for (auto& block : options.blocks) {
        if (standin::Outcome o = engine.addBlock(std::move(block)); !o.ok()) {
            std::cerr << o.message << "\n";
            return o.exitStatus;
        }
    }
    if (standin::Outcome o = engine.negotiate(options.frame, options.inDims, options.outDims); !o.ok()) {
        std::cerr << o.message << "\n";
        return o.exitStatus;
    }
    // A width of 0 or less counts as 0. Cast directly, -1 would become the largest size_t.
    const size_t width = static_cast<size_t>(engine.inputWidth() > 0 ? engine.inputWidth() : 0);
    // Checks every step before the first one runs, so a wrong count in step 5 leaves standard
    // output empty instead of holding four results.
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].size() != width) {
            std::cerr << "simhost: input step " << i + 1 << ": " << steps[i].size() << " values, but block 1's input "
                      << "width is " << width << "\n";
            return 2;
        }
    }
    for (const std::string& line : engine.describe()) std::cout << line << "\n";
    // Flushed so that the block lines are out before a step can fail and write to standard error.
    std::cout.flush();
    for (const std::vector<double>& values : steps) {
        std::vector<double> output;
        if (standin::Outcome o = engine.step(values, &output); !o.ok()) {
            std::cerr << o.message << "\n";
            return o.exitStatus;
        }
        std::string line;
        for (size_t i = 0; i < output.size(); ++i) line += (i ? " " : "") + formatValue(output[i]);
        // std::endl flushes each step, so results already computed are visible if a later step
        // fails.
        std::cout << line << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every UsageError is thrown while options and input are read, before the module is loaded, so
    // status 2 from here means that no module code was called.
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "simhost: " << error.message << "\n(simhost --help shows the options)\n";
        return 2;
    }
}
