// A Windows command line from a program and its arguments, quoted so that
// the C run-time and CommandLineToArgvW split it back into the same words.
// The autostart entry of the Windows program is such a line.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// One argument, in double quotes when it is empty or holds a space, a tab
// or a double quote; backslashes are doubled only before a quote.
std::string WindowsArgument(const std::string& argument);

// The program's path, always quoted (a path may hold spaces), then the
// arguments.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace quorvel
