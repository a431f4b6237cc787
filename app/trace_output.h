// Where the trace lines go: standard error (--trace) or a file
// (--trace=FILE), one flushed line at a time so that a reader sees each step
// as it happens.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace quorvel {

class TraceOutput {
public:
    // fileName empty: standard error. Otherwise the file is created (or
    // emptied); a file that cannot be opened throws std::runtime_error
    // naming it.
    explicit TraceOutput(const std::string& fileName);
    ~TraceOutput();
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;

    void WriteLine(const std::string& line);

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

}  // namespace quorvel
