// Fuzz target for the command line and the autostart entry: the input is
// arguments separated by NUL bytes. Whatever the command line takes, the
// entry written for its options either is refused or holds one Exec line
// that reads back as the program and the same options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "app/autostart.h"
#include "app/options.h"
#include "tests/unit/exec_line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    const auto parsed = quorvel::ParseOptions(args);
    const auto* options = std::get_if<quorvel::Options>(&parsed);
    const std::vector<std::string>& kept = options ? options->cowArguments : args;
    for (const std::string& argument : kept)
        if (!quorvel::UnfitForExec(argument).empty()) return 0;  // refused, status 2
    const std::string program = "/usr/lib/my cow/quorvel";
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), kept.begin(), kept.end());
    const std::string entry = quorvel::AutostartEntry(program, kept);
    if (ReadExecLine(entry) != expected) std::abort();
    return 0;
}
