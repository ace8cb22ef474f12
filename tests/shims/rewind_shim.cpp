// Preloaded into simhost (LD_PRELOAD) by the end-to-end test to do to its
// input what the test cannot time from outside: between the two readings,
// at the moment the input is rewound (fsetpos of a regular file, the
// temporary copy's fseek back to its start), one of
//   QUARVELMONDE_AT_REWIND=fail-read       every later fread of that stream fails with EIO
//   QUARVELMONDE_AT_REWIND=append:TEXT     TEXT is appended to the file
//   QUARVELMONDE_AT_REWIND=overwrite:TEXT  TEXT replaces the file's first bytes
// Only the first rewind acts. Linux only: it resolves the C library's own
// functions with dlsym(RTLD_NEXT).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* failing = nullptr;
bool acted = false;

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void atRewind(FILE* stream) {
    const char* action = std::getenv("QUARVELMONDE_AT_REWIND");
    if (acted || action == nullptr) return;
    acted = true;
    const std::string text = action;
    if (text == "fail-read") {
        failing = stream;
        return;
    }
    const bool append = text.rfind("append:", 0) == 0;
    const bool overwrite = text.rfind("overwrite:", 0) == 0;
    if (!append && !overwrite) return;
    const std::string bytes = text.substr(text.find(':') + 1);
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream));
    const int fd = open(self.c_str(), O_WRONLY | (append ? O_APPEND : 0));
    if (fd < 0) return;
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    (void)wrote;
    close(fd);
}

}  // namespace

extern "C" {

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
    if (stream != nullptr && stream == failing) {
        errno = EIO;
        return 0;
    }
    static const auto real = next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
    return real(buffer, size, count, stream);
}

int ferror(FILE* stream) {
    if (stream != nullptr && stream == failing) return 1;
    static const auto real = next<int (*)(FILE*)>("ferror");
    return real(stream);
}

int fsetpos(FILE* stream, const fpos_t* position) {
    static const auto real = next<int (*)(FILE*, const fpos_t*)>("fsetpos");
    const int result = real(stream, position);
    if (result == 0) atRewind(stream);
    return result;
}

int fseek(FILE* stream, long offset, int whence) {
    static const auto real = next<int (*)(FILE*, long, int)>("fseek");
    const int result = real(stream, offset, whence);
    if (result == 0 && offset == 0 && whence == SEEK_SET) atRewind(stream);
    return result;
}

}  // extern "C"
