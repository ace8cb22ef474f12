// Paths as UTF-8 text on every system. Windows keeps its command line and
// its file names in UTF-16: a path read or opened through the narrow calls
// there passes through the ANSI code page, which turns every character
// outside it into '?'.
#ifndef QUARVELMONDE_STANDIN_HOST_SIDE_UTF8_PATHS_H
#define QUARVELMONDE_STANDIN_HOST_SIDE_UTF8_PATHS_H

#include <cstdio>
#include <string>
#include <vector>

namespace standin {

// The program's arguments as UTF-8: on Windows read again from the wide
// command line, elsewhere `argv` as it is.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// fopen of a UTF-8 path (the wide call on Windows).
std::FILE* openUtf8Path(const std::string& path, const char* mode);

#if defined(_WIN32)
std::wstring widened(const std::string& utf8);
std::string utf8Of(const wchar_t* wide, size_t length);
#endif

}  // namespace standin

#endif
