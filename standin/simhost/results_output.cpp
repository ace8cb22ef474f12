/*
 * Formats numbers and gathers result text in one string, where ended_ marks how much of it is
 * whole lines. Callers append through line() and close each line with endLine(), which flushes
 * once the whole lines exceed flushSize_. A failed write does not stop the caller; it shows when
 * failure() is called.
 */
#include "standin/simhost/results_output.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

namespace simhost {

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
    if (ended_ != 0) {
        errno = 0;
        const bool written = std::fwrite(buffer_.data(), 1, ended_, stream_) == ended_;
        // The first failure's reason is the one reported.
        if ((!written || std::fflush(stream_) != 0) && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
        buffer_.erase(0, ended_);
        ended_ = 0;
    }
}

int ResultsOutput::failure() {
    flush();
    return failure_;
}

}  // namespace simhost
