// The Windows program's autostart line: its words come back as given when
// Windows splits the line (CommandLineToArgvW and the C run-time's rules).
#include <gtest/gtest.h>

#include "app/windows_command_line.h"

namespace quorvel {
namespace {

struct ArgumentCase {
    const char* argument;
    const char* quoted;
};

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    const ArgumentCase cases[] = {
        {"--speed", "--speed"},
        {"6", "6"},
        {"", "\"\""},
        {"C:\\Users\\Ann\\cow.log", "C:\\Users\\Ann\\cow.log"},  // backslashes alone stay
        {"--trace=C:\\My Logs\\cow.log", "\"--trace=C:\\My Logs\\cow.log\""},
        {"a\tb", "\"a\tb\""},
        {"say \"moo\"", "\"say \\\"moo\\\"\""},
        {"C:\\My Logs\\", "\"C:\\My Logs\\\\\""},  // a closing backslash doubled
        {"a\\\"b", "\"a\\\\\\\"b\""},              // backslash, quote: 3 backslashes and the quote
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(WindowsArgument(c.argument), c.quoted);
    }
}

TEST(WindowsCommandLine, TheProgramIsAlwaysQuotedThenTheArguments) {
    EXPECT_EQ(WindowsCommandLine("C:\\Users\\Ann Lee\\AppData\\Local\\Programs\\Quorvel\\quorvel.exe",
                                 {"--speed", "6", "--no-sound"}),
              "\"C:\\Users\\Ann Lee\\AppData\\Local\\Programs\\Quorvel\\quorvel.exe\" --speed 6 --no-sound");
    EXPECT_EQ(WindowsCommandLine("C:\\q.exe", {}), "\"C:\\q.exe\"");
}

}  // namespace
}  // namespace quorvel
