#include "standin/simhost/results_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace simhost {

namespace {

// Writes all `size` bytes to `fd`; the bytes that went out, all of them
// unless a write failed (errno then says why).
size_t writeAll(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
#if defined(_WIN32)
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(size - done, 1u << 30));
        const int wrote = _write(fd, bytes + done, piece);
#else
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
#endif
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    return done;
}

// Takes back the last `cut` bytes written to `fd`, when it is a file that
// can be cut (a pipe or terminal cannot; a full one is read by nobody).
void takeBack(int fd, size_t cut) {
#if defined(_WIN32)
    const __int64 end = _lseeki64(fd, 0, SEEK_CUR);
    if (end >= static_cast<__int64>(cut) && _chsize_s(fd, end - static_cast<__int64>(cut)) == 0) {
        _lseeki64(fd, end - static_cast<__int64>(cut), SEEK_SET);
    }
#else
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(cut) && ftruncate(fd, end - static_cast<off_t>(cut)) == 0) {
        lseek(fd, end - static_cast<off_t>(cut), SEEK_SET);
    }
#endif
}

}  // namespace

void appendValue(std::string* out, double v) {
    // Whole numbers below 2^53, all that the block writes, directly: %.17g
    // shows them as plain integers.
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
        char digits[24];
        int n = 0;
        uint64_t magnitude = static_cast<uint64_t>(std::fabs(v));
        // Runs at least once, so 0 still gets its digit; signbit then makes negative zero "-0", as
        // %.17g does.
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (std::signbit(v)) out->push_back('-');
        while (n > 0) out->push_back(digits[--n]);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    out->append(text);
}

ResultsOutput::ResultsOutput(std::FILE* stream, bool lineByLine)
    : stream_(stream), flushSize_(lineByLine ? 0 : FLUSH_SIZE) {}

void ResultsOutput::endLine() {
    buffer_.push_back('\n');
    ended_ = buffer_.size();
    if (ended_ > flushSize_) flush();
}

void ResultsOutput::write(const std::string& text) {
    // Drops a line still being made, so text starts on a new line.
    buffer_.resize(ended_);
    buffer_ += text;
    ended_ = buffer_.size();
    flush();
}

void ResultsOutput::flush() {
    if (ended_ == 0) return;
    // After a failure nothing more goes out: a later, smaller write could
    // still fit and leave a gap in the results.
    if (failure_ == 0) {
        errno = 0;
        const int fd = std::fflush(stream_) == 0 ? fileno(stream_) : -1;
        const size_t wrote = fd >= 0 ? writeAll(fd, buffer_.data(), ended_) : 0;
        if (wrote != ended_) {
            failure_ = errno != 0 ? errno : EIO;
            size_t whole = wrote;  // the bytes that end with the last whole line written
            while (whole > 0 && buffer_[whole - 1] != '\n') --whole;
            if (wrote > whole) takeBack(fd, wrote - whole);
        }
    }
    buffer_.erase(0, ended_);
    ended_ = 0;
}

int ResultsOutput::failure() {
    flush();
    return failure_;
}

}  // namespace simhost
