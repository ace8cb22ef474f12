// simhost: the stand-in host as a program. Loads the built module, places a
// chain of blocks between a source and a sink, settles their dimensions and
// runs one output step per line of input.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "standin/host_side/module_loader.h"
#include "standin/host_side/utf8_paths.h"
#include "standin/simhost/engine.h"
#include "standin/simhost/input_steps.h"
#include "standin/simhost/options.h"
#include "standin/simhost/results_output.h"

namespace {

using simhost::InputSteps;
using simhost::Options;
using simhost::ResultsOutput;
using simhost::UsageError;

// Exit statuses, as the usage text gives them.
constexpr int EXIT_MESSAGE = 1;
constexpr int EXIT_BAD_USAGE = 2;
constexpr int EXIT_HOST_FAILED = 3;

#if defined(_WIN32)
constexpr char NULL_DEVICE[] = "NUL";
bool isClosed(int fd) { return _get_osfhandle(fd) == -1; }
int openNullDevice(int fd) { return _open(NULL_DEVICE, fd == 0 ? _O_WRONLY : _O_RDONLY); }
#else
constexpr char NULL_DEVICE[] = "/dev/null";
bool isClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }
int openNullDevice(int fd) { return open(NULL_DEVICE, fd == 0 ? O_WRONLY : O_RDONLY); }
#endif

// Gives each closed standard stream the null device, opened the other way
// round, so that no file the program opens takes its number (the trace would
// land in the input's temporary file), and reading or writing it still fails
// as on a closed descriptor. True when standard output was closed. Where the
// null device cannot be opened, says so on standard error, or on standard
// output when that is the one open, and exits with status 3.
bool plugClosedStandardStreams() {
    constexpr const char* STREAMS[] = {"input", "output", "error"};
    bool closed[3] = {};
    for (int fd = 0; fd <= 2; ++fd) {
        closed[fd] = isClosed(fd);
        if (!closed[fd]) continue;
        // The lowest free number: the one just found closed.
        const int plug = openNullDevice(fd);
        if (plug == fd) continue;
        const std::string message = std::string("simhost: cannot open ") + NULL_DEVICE + " for the closed standard " +
                                    STREAMS[fd] + ": " + (plug < 0 ? std::strerror(errno) : "it took another number") +
                                    "\n";
        const int openStream = !isClosed(2) ? 2 : !isClosed(1) ? 1 : -1;
        if (openStream >= 0) {
#if defined(_WIN32)
            _write(openStream, message.data(), static_cast<unsigned>(message.size()));
#else
            const ssize_t ignored = write(openStream, message.data(), message.size());
            (void)ignored;
#endif
        }
        std::exit(EXIT_HOST_FAILED);
    }
    return closed[1];
}

// The module's own setting (block/conversion_kernel/selection.h); simhost
// knows the module only through the host interface, so it names it again.
constexpr char REPORT_SETTING[] = "QUARVELMONDE_VERBOSE";

void setEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

int finish(ResultsOutput& out, int status) {
    const int failure = out.failure();
    if (failure == 0) return status;
    std::cerr << "simhost: cannot write the results: " << std::strerror(failure) << "\n";
    return EXIT_HOST_FAILED;
}

// A message on standard error after the results so far; the status to exit with.
int fail(ResultsOutput& out, const std::string& message, int status) {
    out.flush();
    std::cerr << message << "\n";
    return finish(out, status);
}

// A stage of the engine that did not end well, reported as the program does.
int fail(ResultsOutput& out, const standin::StageResult& result) {
    return fail(out, "simhost: " + result.message,
                result.failure == standin::Failure::BAD_INPUT ? EXIT_BAD_USAGE : EXIT_MESSAGE);
}

int run(int argc, char** argv, bool outputClosed) {
    Options options = simhost::parseOptions(standin::utf8Arguments(argc, argv));
    if (outputClosed) {
        std::cerr << "simhost: cannot write the results: " << std::strerror(EBADF) << "\n";
        return EXIT_HOST_FAILED;
    }
    ResultsOutput out(stdout, options.trace);
    if (options.help) {
        out.write(simhost::USAGE);
        return finish(out, 0);
    }
    struct Closer {
        std::FILE* f = nullptr;
        ~Closer() {
            if (f != nullptr) std::fclose(f);
        }
    } inputFile;
    InputSteps steps;
    if (options.input) {
        if (*options.input == "-") {
            steps.check(stdin, "standard input");
        } else {
            inputFile.f = standin::openUtf8Path(*options.input, "rb");
            if (inputFile.f == nullptr) {
                throw UsageError{"cannot open " + *options.input + ": " + std::strerror(errno)};
            }
            steps.check(inputFile.f, *options.input);
        }
    }

    const std::string path = options.modulePath.empty() ? standin::defaultModulePath() : options.modulePath;
    // The module reads the setting when it loads, and says its line then.
    if (options.rows) setEnvironment(REPORT_SETTING, "1");
    standin::LoadedModule module(path);
    if (module.entry() == nullptr) {
        return fail(out, "simhost: cannot load " + path + ": " + module.error(), EXIT_BAD_USAGE);
    }

    if (options.rows) return finish(out, 0);
    if (options.sizes) {
        std::vector<double> vector;
        const standin::StageResult result =
            standin::sizesVector(module.entry(), std::move(options.blocks.front()), &vector);
        if (!result.ok()) return fail(out, result);
        for (double v : vector) {
            simhost::appendValue(&out.line(), v);
            out.endLine();
        }
        return finish(out, 0);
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
    const uint64_t width = static_cast<uint64_t>(engine.inputWidth() > 0 ? engine.inputWidth() : 0);
    uint64_t badStep = 0, badSize = 0;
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
    steps.rewind();
    // A failed write ends the run: the results after it would be lost.
    for (uint64_t i = 0; i < steps.count() && !out.failed(); ++i) {
        if (standin::StageResult o = engine.step(steps.next(width), width); !o.ok()) return fail(out, o);
        const std::vector<double>& output = engine.output();
        for (size_t k = 0; k < output.size(); ++k) {
            if (k != 0) out.line().push_back(' ');
            simhost::appendValue(&out.line(), output[k]);
        }
        out.endLine();
    }
    if (!out.failed()) steps.finish();
    return finish(out, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool outputClosed = plugClosedStandardStreams();
    // Results already buffered are written first, by the output's
    // destructor in run; here only standard output's own buffer is left to
    // flush.
    try {
        return run(argc, argv, outputClosed);
    } catch (const UsageError& error) {
        std::fflush(stdout);
        std::cerr << "simhost: " << error.message << "\n(simhost --help shows the options)\n";
        return EXIT_BAD_USAGE;
    } catch (const simhost::InputError& error) {
        std::fflush(stdout);
        std::cerr << "simhost: " << error.message << "\n(simhost --help shows the options)\n";
        return EXIT_BAD_USAGE;
    } catch (const simhost::InputHostFailure& failure) {
        std::fflush(stdout);
        std::cerr << "simhost: " << failure.message << "\n";
        return EXIT_HOST_FAILED;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::cerr << "simhost: out of memory\n";
        return EXIT_HOST_FAILED;
    }
}
