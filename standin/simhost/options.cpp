#include "standin/simhost/options.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "standin/simhost/input_steps.h"

namespace simhost {

// The extern declaration in options.h gives this const array external linkage; a const at
// namespace scope would otherwise stay local, and simhost.cpp could not link to it.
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
  --rows               have the module say, on standard error, its version and
                       the instruction-set level and rows it runs (as it does
                       when loaded with QUARVELMONDE_VERBOSE=1), and exit
  --help               this text

A dialog value is a number (8, -0, 2.5, NaN, Inf, -Inf), [] (empty) or a
bracketed row [a b ...].

Output: "block K: in D F, out D" per block, then the last block's output
values of each step on one line.
Exit status: 0 done; 1 a message from the block or the module; 2 a bad
command line or input, or input that cannot be read; 3 the results could
not be written (the run stops at the first failed write), the input's
temporary file could not be made, written or read back, an input file could
not be read again or changed between its two readings, a closed standard
stream had no null device to hold its place, or the host ran out of memory.
)";

namespace {

// Being noreturn lets parseFrame end with this call and no return value.
[[noreturn]] void usageError(const std::string& message) { throw UsageError{message}; }

bool parseNumber(const std::string& token, double* value) {
    return simhost::parseNumber(token.data(), token.data() + token.size(), value);
}

// One dialog value: a number, [] or a bracketed row.
standin::HostArray parseDialogValue(const std::string& token) {
    double v = 0;
    if (token.empty()) usageError("'' is not a dialog value");
    // The first character alone chooses the form. Without '[' the whole token must be one number,
    // so "8]" given to --bits is refused here.
    if (token.front() != '[') {
        if (!parseNumber(token, &v)) usageError("'" + token + "' is not a dialog value");
        return standin::scalar(v);
    }
    // A lone "[" stops here too, as its last character is not ']'. The token therefore has at
    // least two characters below, and size() - 2 cannot wrap.
    if (token.back() != ']') usageError("'" + token + "' is missing its ]");
    // Items are split at white space only: "[1 2]" gives two values, while "[1,2]" gives the
    // single item "1,2", which is no number.
    std::istringstream inner(token.substr(1, token.size() - 2));
    std::vector<double> values;
    for (std::string item; inner >> item;) {
        if (!parseNumber(item, &v)) usageError("'" + item + "' in '" + token + "' is not a number");
        values.push_back(v);
    }
    // "[ ]" ends here just as "[]" does.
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
        // Tested at each character and not only at the end, so that "][" is refused although its
        // brackets balance, and so are nested rows.
        if (depth < 0 || depth > 1) usageError("unbalanced brackets in '" + text + "'");
        // Blanks inside brackets have depth 1 and stay in the token: "8 [1 2]" gives "8" and "[1
        // 2]".
        if ((c == ' ' || c == '\t') && depth == 0) {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (depth != 0) usageError("unbalanced brackets in '" + text + "'");
    // The last token has no blank after it to push it.
    if (!current.empty()) tokens.push_back(current);
    if (tokens.empty()) usageError("--block needs its dialog values");
    std::vector<standin::HostArray> values;
    for (const std::string& token : tokens) values.push_back(parseDialogValue(token));
    return values;
}

// Takes one number per round: "2x3" gives 2, then 3, and stops where no further 'x' is found. A
// trailing 'x', as in "2x", leaves an empty item, which is refused.
standin::Extents parseExtents(const std::string& text) {
    standin::Extents extents;
    std::string rest = text;
    for (;;) {
        const size_t x = rest.find('x');
        const std::string item = rest.substr(0, x);
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(item.c_str(), &end, 10);
        // The end pointer catches trailing text and errno a value too large for long. The upper
        // bound keeps the int32_t cast exact where long is wider than 32 bits.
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

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    const size_t argc = arguments.size();
    for (size_t i = 1; i < argc; ++i) {
        const std::string arg = arguments[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return arguments[++i];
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
        } else if (arg == "--rows") {
            options.rows = true;
        } else {
            usageError("unknown option '" + arg + "'");
        }
    }
    if (options.help || options.rows) return options;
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

}  // namespace simhost
