#include "app/trace_output.h"

#include <filesystem>
#include <stdexcept>

namespace quorvel {

namespace {

// The name is UTF-8; on Windows the file must be opened by its UTF-16 name.
std::FILE* OpenForWriting(const std::string& fileName) {
#ifdef _WIN32
    const std::filesystem::path path(std::u8string(fileName.begin(), fileName.end()));
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(fileName.c_str(), "wb");
#endif
}

}  // namespace

TraceOutput::TraceOutput(const std::string& fileName) {
    if (fileName.empty()) {
        file_ = stderr;
        return;
    }
    file_ = OpenForWriting(fileName);
    if (!file_) throw std::runtime_error("cannot write the trace to '" + fileName + "'");
    owned_ = true;
}

TraceOutput::~TraceOutput() {
    if (owned_) std::fclose(file_);
}

void TraceOutput::WriteLine(const std::string& line) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace quorvel
