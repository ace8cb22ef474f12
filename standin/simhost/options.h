// simhost's command line: the options, the dialog values and the dimension
// lists they carry, and the usage text.
#ifndef QUARVELMONDE_STANDIN_SIMHOST_OPTIONS_H
#define QUARVELMONDE_STANDIN_SIMHOST_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "standin/host_side/arrays.h"
#include "standin/simhost/engine.h"

namespace simhost {

extern const char USAGE[];

// A bad command line (exit status 2).
struct UsageError {
    std::string message;
};

struct Options {
    std::string modulePath;
    std::vector<std::vector<standin::HostArray>> blocks;
    std::optional<std::string> bits, type;
    int frame = FRAME_SAMPLE_BASED;
    std::optional<standin::Extents> inDims, outDims;
    std::optional<std::string> input;
    bool sizes = false;
    bool rows = false;  // only load the module, asking it to say what it runs
    bool trace = false;
    bool help = false;
};

// `arguments` as the program got them, its own name first, as UTF-8.
// Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments);

}  // namespace simhost

#endif
