// Loading the module file at run time and finding its entry point.
#ifndef QUARVELMONDE_STANDIN_HOST_SIDE_MODULE_LOADER_H
#define QUARVELMONDE_STANDIN_HOST_SIDE_MODULE_LOADER_H

#include <string>

#include "host/mex_entry.h"

namespace standin {

class LoadedModule {
public:
    // Loads `path`; on failure entry() is null and error() says why.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    MexFunctionPointer entry() const { return entry_; }
    const std::string& error() const { return error_; }
    // The name the host loaded it under: the file's base name without extension.
    const std::string& functionName() const { return functionName_; }

private:
    void* handle_ = nullptr;
    MexFunctionPointer entry_ = nullptr;
    std::string error_;
    std::string functionName_;
};

// The module file built beside the running program.
std::string defaultModulePath();

}  // namespace standin

#endif
