#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace vellumar {
namespace {

using Args = std::vector<std::string>;

struct ScanCase {
    const char* what;
    Args args;
    Args configPaths;
    bool debugMode;
    bool cfgGiven;
};

class ScanShowEventTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanShowEventTest, FindsConfigFilesAndDebugMode) {
    const ScanCase& c = GetParam();
    const ShowEventScan scan = ScanShowEvent(c.args);
    EXPECT_EQ(scan.ConfigPaths, c.configPaths) << c.what;
    EXPECT_EQ(scan.DebugMode, c.debugMode) << c.what;
    EXPECT_EQ(scan.CfgGiven, c.cfgGiven) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanShowEventTest,
    ::testing::Values(
        ScanCase{"no arguments", {}, {}, false, false},
        ScanCase{"small letters, file name case kept", {"/cfg", "My.CFG"}, {"My.CFG"}, false, true},
        ScanCase{"mixed case switch", {"/CfG", "a b.cfg"}, {"a b.cfg"}, false, true},
        ScanCase{"/CFG last is ignored", {"x", "/CFG"}, {}, false, false},
        ScanCase{"/CFG alone is ignored", {"/CFG"}, {}, false, false},
        ScanCase{"file after /CFG is examined as a switch", {"/CFG", "/DEBUG"}, {"/DEBUG"}, true, true},
        ScanCase{"two files in order",
                 {"/CFG", "one.cfg", "/cfg", "two.cfg"},
                 {"one.cfg", "two.cfg"},
                 false,
                 true},
        ScanCase{"/CFG /CFG file loads both", {"/CFG", "/CFG", "f"}, {"/CFG", "f"}, false, true},
        ScanCase{
            "value joined to the switch is no switch", {"/CFG=a.cfg", "/DEBUGX", "-DEBUG"}, {}, false, false},
        ScanCase{"leading blank is no switch", {" /DEBUG", "/debug "}, {}, false, false},
        ScanCase{"debug in small letters", {"/debug"}, {}, true, false},
        ScanCase{"/AUTO does not count here", {"/AUTO", "/CFG", "c.cfg", "/Debug"}, {"c.cfg"}, true, true}));

TEST(IsSwitchTest, UpperCasesOnlyAsciiLetters) {
    EXPECT_TRUE(IsSwitch("/auto", "/AUTO"));
    EXPECT_TRUE(IsSwitch("/AuTo", "/AUTO"));
    // The dotless i (U+0131) would upper-case to "I" under a Unicode mapping;
    // here only a-z change, so the argument stays no switch.
    EXPECT_FALSE(IsSwitch("/DEBUG\xC4\xB1", "/DEBUG"));
    EXPECT_FALSE(IsSwitch("/DEBU\xC4\xB1G", "/DEBUG"));
    EXPECT_FALSE(IsSwitch("", "/AUTO"));
    EXPECT_FALSE(IsSwitch("/AUT", "/AUTO"));
}

TEST(HasAutoTest, AnyMatchingArgument) {
    EXPECT_FALSE(HasAuto({}));
    EXPECT_FALSE(HasAuto({"/CFG", "x", "/DEBUG", "AUTO", "/AUTO1"}));
    EXPECT_TRUE(HasAuto({"/auto"}));
    EXPECT_TRUE(HasAuto({"/CFG", "/AUTO"}));
    EXPECT_TRUE(HasAuto({"/AUTO", "/Auto"}));
}

}  // namespace
}  // namespace vellumar
