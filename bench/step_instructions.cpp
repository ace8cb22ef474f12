// One W = 1 output step by one path, a given number of times, for counting
// instructions with callgrind (tools/step_instructions.sh), which, unlike a
// clock, gives the same figure on every run:
//   step_instructions PATH N TYPE CALLS [MODULE_FILE]
// PATH is one of
//   call_wrapper  the stand-in host's call wrapper around mexFunction (the
//                 engine's path), into the module file
//   entry         mexFunction of the module file, called bare
//   selection     the conversion with its selection lookup (linked in)
//   kernel        the selected kernel alone (linked in)
// The difference between CALLS = C and CALLS = 0 is C steps' instructions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/selection.h"
#include "block/quarvelmonde.h"
#include "host/protocol.h"
#include "standin/host_side/host_block.h"
#include "standin/host_side/module_call.h"
#include "standin/host_side/module_loader.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: step_instructions PATH N TYPE CALLS [MODULE_FILE]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int numBits = std::atoi(argv[2]);
    const int inputType = std::atoi(argv[3]);
    const long calls = std::atol(argv[4]);
    standin::LoadedModule module(argc > 5 ? argv[5] : standin::defaultModulePath());
    if (module.entry() == nullptr) {
        std::fprintf(stderr, "step_instructions: %s\n", module.error().c_str());
        return 1;
    }
    standin::HostBlock block;
    std::vector<standin::HostArray> params;
    params.push_back(standin::scalar(numBits));
    params.push_back(standin::scalar(inputType));
    block.setParameters(std::move(params));
    const bool integersIn = inputType == INPUT_TYPE_INTEGERS;
    // All ones: the largest integer, or N bits of 1.0.
    const double largest = maxIntegerForBits(numBits);
    block.setInputSignal(integersIn ? std::vector<double>{largest} : std::vector<double>(numBits, 1.0));
    block.allocateOutputSignal(integersIn ? numBits : 1);
    const double* in = block.input().signal;
    double* out = block.outputSignal().data();
    standin::MethodCaller caller(module.entry());
    standin::HostArray flag = standin::scalar(FLAG_OUTPUTS);
    standin::MethodCallArguments bare(block.record(), flag.get());
    const conversion::Kernel kernel =
        conversion::selectedKernel(integersIn ? conversion::Direction::INTEGERS_IN : conversion::Direction::BITS_IN,
                                   conversion::activeInstructionSet(), numBits, conversion::activeProcessorFamily());
    // The path chosen once, so that the count holds the step and not the
    // choice: a loop per path.
    long ok = 0;
    if (path == "call_wrapper") {
        for (long k = 0; k < calls; ++k) ok += caller.tryCall(block.record(), FLAG_OUTPUTS);
    } else if (path == "entry") {
        for (long k = 0; k < calls; ++k) {
            module.entry()(-1, bare.left, METHOD_RIGHT_ARGS, bare.right);
            ok += block.errorStatus() == nullptr;
        }
    } else if (path == "selection") {
        for (long k = 0; k < calls; ++k) {
            ok += (integersIn ? conversion::integersToBits(in, 1, numBits, out)
                              : conversion::bitsToIntegers(in, 1, numBits, out)) == 1;
        }
    } else if (path == "kernel") {
        for (long k = 0; k < calls; ++k) ok += kernel(in, 1, out) == 1;
    } else {
        std::fprintf(stderr, "step_instructions: unknown path %s\n", path.c_str());
        return 2;
    }
    // Each step must have converted its integer: all ones in, all ones out.
    const bool right = ok == calls && block.outputSignal() == (integersIn ? std::vector<double>(numBits, 1.0)
                                                                          : std::vector<double>{largest});
    if (calls > 0 && !right) {
        std::fprintf(stderr, "step_instructions: the steps' output is wrong\n");
        return 1;
    }
    return 0;
}
