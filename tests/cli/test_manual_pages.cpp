// The manual pages name every option that --help names, for both programs.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/window_start.h"
#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

// Every "--name" or "-x" option and every "/SWITCH" in a help text.
std::set<std::string> OptionsIn(const std::string& help) {
    std::set<std::string> found;
    const std::regex option(R"((^|[\s,\[])(--?[a-zA-Z][a-zA-Z-]*|/[A-Z]{3,}))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
        found.insert((*it)[2]);
    return found;
}

// A manual page's text with roff's escaped hyphens plain.
std::string ManualText(const std::string& name) {
    std::string text = ReadFile(std::string(VELLUMAR_DOCS_DIR) + "/" + name);
    for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
    return text;
}

TEST_F(BatchTest, ManualPageNamesEveryOptionOfTheHelp) {
    const ChildOutcome help = Batch({"--help"}, false);
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> options = OptionsIn(help.out);
    EXPECT_TRUE(options.count("--shard"));
    EXPECT_TRUE(options.count("-q"));
    const std::string manual = ManualText("vellumar-batch.1");
    for (const std::string& o : options) EXPECT_NE(manual.find(o), std::string::npos) << o;
    for (const char* status : {".B 0", ".B 1", ".B 2", ".B 3", ".B 130"})
        EXPECT_NE(manual.find(status), std::string::npos) << status;
}

TEST(ManualPages, WindowPageNamesEveryOptionOfTheHelp) {
    const std::set<std::string> options = OptionsIn(WindowHelpText());
    EXPECT_TRUE(options.count("/AUTO"));
    EXPECT_TRUE(options.count("--jobs"));
    const std::string manual = ManualText("vellumar.1");
    for (const std::string& o : options) EXPECT_NE(manual.find(o), std::string::npos) << o;
}

}  // namespace
}  // namespace vellumar::test
