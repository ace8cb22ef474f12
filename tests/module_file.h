// The built module file, loaded once for the whole test program the way a host
// loads it, so that tests reach the module through its one export.
#ifndef QUARVELMONDE_TESTS_MODULE_FILE_H
#define QUARVELMONDE_TESTS_MODULE_FILE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/mex_entry.h"
#include "standin/host_side/module_loader.h"

namespace testing_support {

// The module's mexFunction. A module that cannot be loaded ends the program
// with the loader's reason: every test that needs it would fail anyway.
inline MexFunctionPointer moduleEntry() {
#if defined(QUARVELMONDE_MODULE_FILE)
    static const std::string path = QUARVELMONDE_MODULE_FILE;
#else
    static const std::string path = standin::defaultModulePath();  // beside the test program
#endif
    static const standin::LoadedModule module(path);
    if (module.entry() == nullptr) {
        std::fprintf(stderr, "cannot load the module file %s: %s\n", path.c_str(), module.error().c_str());
        std::abort();
    }
    return module.entry();
}

}  // namespace testing_support

#endif
