// simhost's results on standard output: in large writes, whole lines only.
#ifndef QUARVELMONDE_STANDIN_SIMHOST_RESULTS_OUTPUT_H
#define QUARVELMONDE_STANDIN_SIMHOST_RESULTS_OUTPUT_H

#include <cstdio>
#include <string>

namespace simhost {

// Appends v as "%.17g" prints it.
void appendValue(std::string* out, double v);

// Lines for `stream`, written in large blocks straight to its descriptor;
// with `lineByLine`, each line as it ends (so that a step's trace lines on
// standard error follow the results of the steps before it). Only whole
// lines are ever written: a line still being made when the program stops
// (out of memory inside a step) is dropped, and where a write fails inside
// a line (a full device), the part of it that went out is taken back from a
// file. A failed write is remembered, nothing is written after it, and
// failure() reports it.
class ResultsOutput {
public:
    ResultsOutput(std::FILE* stream, bool lineByLine);
    // The lines that ended still go out, before the message of whatever stopped the program.
    ~ResultsOutput() { flush(); }
    ResultsOutput(const ResultsOutput&) = delete;
    ResultsOutput& operator=(const ResultsOutput&) = delete;

    // The line being made, to append to.
    std::string& line() { return buffer_; }
    void endLine();
    // Writes `text`, which ends its lines, at once.
    void write(const std::string& text);
    // Writes the lines that ended.
    void flush();
    // Flushes; the first failed write's errno, or 0 when every line went out.
    int failure();
    // True once a write has failed: the lines still to come would be lost.
    bool failed() const { return failure_ != 0; }

private:
    static constexpr size_t FLUSH_SIZE = 1 << 16;
    std::FILE* stream_;
    size_t flushSize_;
    std::string buffer_;
    size_t ended_ = 0;  // the bytes of buffer_ that make whole lines
    int failure_ = 0;
};

}  // namespace simhost

#endif
