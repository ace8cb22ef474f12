#include "standin/host_side/utf8_paths.h"

#if defined(_WIN32)
#include <windows.h>
// shellapi.h after windows.h: it needs its types.
#include <shellapi.h>
#endif

namespace standin {

#if defined(_WIN32)
std::wstring widened(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Of(const wchar_t* wide, size_t length) {
    if (length == 0) return std::string();
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}
#endif

std::vector<std::string> utf8Arguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(wide[i], wcslen(wide[i])));
        LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* openUtf8Path(const std::string& path, const char* mode) {
#if defined(_WIN32)
    return _wfopen(widened(path).c_str(), widened(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace standin
