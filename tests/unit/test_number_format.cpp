// Numbers shown to the user: the float format of the speed hint with either
// decimal separator, and the separator the C library reports for the user's
// locale, which must leave the program's own numeric locale alone.
#include "app/number_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/F_Ruziz.h"

namespace quorvel {
namespace {

struct HintCase {
    std::int32_t speedFactor;
    const char* point;  // with "."
    const char* comma;  // with ","
};

TEST(SpeedHint, OneDecimalWithTheGivenSeparator) {
    const HintCase cases[] = {
        {2, "Velocità x 10.7", "Velocità x 10,7"}, {6, "Velocità x 10.3", "Velocità x 10,3"},
        {10, "Velocità x 9.9", "Velocità x 9,9"},  {14, "Velocità x 9.5", "Velocità x 9,5"},
        {98, "Velocità x 1.1", "Velocità x 1,1"},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.speedFactor);
        EXPECT_EQ(TForm1::SpeedHint(c.speedFactor, "."), c.point);
        EXPECT_EQ(TForm1::SpeedHint(c.speedFactor, ","), c.comma);
    }
}

TEST(FloatToStr, GeneralFormatWithoutTrailingZerosOrExponent) {
    const std::pair<double, const char*> cases[] = {
        {9.9, "9,9"}, {10.0, "10"}, {0.5, "0,5"}, {-1.25, "-1,25"}, {1.0 / 3, "0,333333333333333"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(FloatToStr(value, ","), text) << value;
    EXPECT_EQ(FloatToStr(2.5, "\xd9\xab"),
              "2\xd9\xab"
              "5");  // a separator of more than one byte
}

// Sets the locale variables for one test and puts them back afterwards.
class UserLocale : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"}) unsetenv(name);
        for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"}) {
            if (const char* value = getenv(name)) saved_.emplace_back(name, value);
            unsetenv(name);
        }
    }

    // Compiles the Italian locale from the C library's sources (package
    // locales) into a folder of the test's own, found through LOCPATH.
    void UseItalianLocale() {
        folder_ = std::filesystem::temp_directory_path() / ("number_format_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const std::string command =
            "localedef -i it_IT -f UTF-8 '" + (folder_ / "it_IT.UTF-8").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command << " (needs the locales package's sources)";
        setenv("LOCPATH", folder_.c_str(), 1);
    }

    static void ExpectProgramLocaleUntouched() {
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        char text[16];
        std::snprintf(text, sizeof text, "%g", 2.5);
        EXPECT_STREQ(text, "2.5");
        EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
    }

    std::vector<std::pair<std::string, std::string>> saved_;
    std::filesystem::path folder_;
};

TEST_F(UserLocale, ThePointOfTheCAndUnknownLocales) {
    setenv("LANG", "C", 1);
    EXPECT_EQ(UserDecimalSeparator(), ".");
    setenv("LC_NUMERIC", "xx_NOWHERE.UTF-8", 1);  // unknown: the C library refuses it
    EXPECT_EQ(UserDecimalSeparator(), ".");
    ExpectProgramLocaleUntouched();
}

TEST_F(UserLocale, TheCommaOfAnItalianNumericLocale) {
    ASSERT_NO_FATAL_FAILURE(UseItalianLocale());
    setenv("LANG", "C", 1);
    setenv("LC_NUMERIC", "it_IT.UTF-8", 1);
    EXPECT_EQ(UserDecimalSeparator(), ",");
    ExpectProgramLocaleUntouched();
    // LANG alone decides when nothing more specific is set; LC_ALL wins over both.
    unsetenv("LC_NUMERIC");
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(UserDecimalSeparator(), ",");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(UserDecimalSeparator(), ".");
    ExpectProgramLocaleUntouched();
}

}  // namespace
}  // namespace quorvel
