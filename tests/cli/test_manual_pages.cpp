// The manual pages give every option that --help names an entry of its own,
// for both programs.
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

// The lines of a manual page that open an option's entry (".B" and ".BR"
// lines, as under .TP), with roff's escaped hyphens plain.
std::string ManualText(const std::string& name) {
    const std::string text = ReadFile(std::string(VELLUMAR_DOCS_DIR) + "/" + name);
    std::string entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0) entries += line + "\n";
        start = end + 1;
    }
    for (size_t at = entries.find("\\-"); at != std::string::npos; at = entries.find("\\-", at))
        entries.erase(at, 1);
    return entries;
}

TEST_F(BatchTest, ManualPageNamesEveryOptionOfTheHelp) {
    const ChildOutcome help = Batch({"--help"}, false);
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> options = OptionsIn(help.out);
    EXPECT_TRUE(options.count("--shard"));
    EXPECT_TRUE(options.count("-q"));
    const std::string manual = ManualText("vellumar-batch.1");
    for (const std::string& o : options) EXPECT_NE(manual.find(o), std::string::npos) << o;
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".B 130\n"})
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
