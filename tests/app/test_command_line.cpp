/*
 * Tests how the program's arguments are read: the window's slash switches, which match in either
 * letter case, and the --jobs option, which must be in small letters. The scans take plain
 * argument lists, so the cases need no window or process. Tables pair each list with its expected
 * result, and the last test joins the two halves by removing --jobs before the switch scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace vellumar {
namespace {

using Args = std::vector<std::string>;

// One argument list with the scan expected from it; what is printed on failure to tell the cases
// apart.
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

// An argument after /CFG is taken as a file and then examined again as a switch. So "/CFG",
// "/CFG", "f" gives two paths: the second "/CFG" is the first one's file and itself takes "f". A
// /CFG with nothing after it leaves cfgGiven false.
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
    // Here the two bytes of the dotless i stand where "I" would be expected to fold. The G after
    // them is no hexadecimal digit, so it ends the \xB1 escape and remains a letter of its own.
    EXPECT_FALSE(IsSwitch("/DEBU\xC4\xB1G", "/DEBUG"));
    EXPECT_FALSE(IsSwitch("", "/AUTO"));
    EXPECT_FALSE(IsSwitch("/AUT", "/AUTO"));
}

// Position does not matter: "/AUTO" counts even right after "/CFG", where the other scan would
// also take it as a file name. The match is on the whole argument, so "AUTO" and "/AUTO1" do not
// count.
TEST(HasAutoTest, AnyMatchingArgument) {
    EXPECT_FALSE(HasAuto({}));
    EXPECT_FALSE(HasAuto({"/CFG", "x", "/DEBUG", "AUTO", "/AUTO1"}));
    EXPECT_TRUE(HasAuto({"/auto"}));
    EXPECT_TRUE(HasAuto({"/CFG", "/AUTO"}));
    EXPECT_TRUE(HasAuto({"/AUTO", "/Auto"}));
}

TEST(ScanJobsTest, NumberOfWorkers) {
    struct Case {
        Args args;
        int jobs;
        bool error;
    };
    // Zero jobs is expected both without the option and after a bad value, so the error flag is
    // what tells them apart. The limits are tried on both sides, 256 against 257 and 0 against 1,
    // and "0004" is refused although its value would be in range.
    const Case cases[] = {
        {{}, 0, false},
        {{"/AUTO", "/DEBUG"}, 0, false},
        {{"--jobs", "4"}, 4, false},
        {{"--jobs=1"}, 1, false},
        {{"--jobs", "256"}, 256, false},
        {{"--jobs", "2", "/AUTO", "--jobs=7"}, 7, false},  // the last one counts
        {{"/CFG", "--jobs", "3"}, 3, false},
        {{"--jobs", "0"}, 0, true},
        {{"--jobs", "257"}, 0, true},
        {{"--jobs", "-2"}, 0, true},
        {{"--jobs", "+2"}, 0, true},
        {{"--jobs", " 2"}, 0, true},
        {{"--jobs", "2x"}, 0, true},
        {{"--jobs", "0004"}, 0, true},
        {{"--jobs="}, 0, true},
        {{"/AUTO", "--jobs"}, 0, true},
        {{"--JOBS", "2", "-jobs", "3", "--jobs2"}, 0, false},  // no option at all
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets show where each argument begins and ends, so a blank as in " 2" is visible in a
        // failure message.
        for (const auto& a : c.args) shown += "[" + a + "]";
        const JobsOption option = ScanJobs(c.args);
        EXPECT_EQ(option.Jobs, c.jobs) << shown;
        EXPECT_EQ(!option.Error.empty(), c.error) << shown << " " << option.Error;
    }
    EXPECT_EQ(ScanJobs({"--jobs", "0"}).Error, "--jobs takes a whole number from 1 to 256, not '0'");
    EXPECT_EQ(ScanJobs({"--jobs"}).Error, "--jobs needs a number");
}

// The window's switch scan never sees the option or its value.
TEST(ScanJobsTest, WithoutJobsLeavesTheSwitches) {
    EXPECT_EQ(WithoutJobs({"/CFG", "--jobs", "3", "/AUTO", "--jobs=2", "--JOBS"}),
              (Args{"/CFG", "/AUTO", "--JOBS"}));
    // The option must go before the scan: left in, "--jobs" would follow "/CFG" and be taken as
    // the configuration file instead of "a.cfg".
    EXPECT_EQ(ScanShowEvent(WithoutJobs({"/CFG", "--jobs", "3", "a.cfg"})).ConfigPaths, Args{"a.cfg"});
    // A last "--jobs" without its number is removed too, although ScanJobs reports it as an error.
    EXPECT_EQ(WithoutJobs({"--jobs"}), Args{});
}

}  // namespace
}  // namespace vellumar
