#include "standin/host_side/module_loader.h"

#include "standin/host_side/utf8_paths.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

namespace standin {

namespace {
std::string baseNameWithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.b/mod.v2.mex" gives "mod.v2". A leading dot counts as part
    // of the name, so ".mex" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
}  // namespace

LoadedModule::LoadedModule(const std::string& path) : functionName_(baseNameWithoutExtension(path)) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryW(widened(path).c_str());
    if (module == nullptr) {
        error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return;
    }
    handle_ = module;
    entry_ = reinterpret_cast<MexFunctionPointer>(reinterpret_cast<void*>(GetProcAddress(module, "mexFunction")));
#else
    // A path without a slash would be searched for; the module is a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen failed";
        return;
    }
    entry_ = reinterpret_cast<MexFunctionPointer>(dlsym(handle_, "mexFunction"));
#endif
    if (entry_ == nullptr) error_ = "it has no mexFunction";
}

LoadedModule::~LoadedModule() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

std::string defaultModulePath() {
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH * 4);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    const std::string self = utf8Of(buffer.data(), n);
    return directoryOf(self) + (sizeof(void*) == 8 ? "\\quarvelmonde.mexw64" : "\\quarvelmonde.mexw32");
#else
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    const std::string self = n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string("./simhost");
    return directoryOf(self) + "/quarvelmonde.mex";
#endif
}

}  // namespace standin
