/*
 * Checks the line reader and the line writer against real files in temporary directories. Reading
 * goes through a helper that collects lines until the reader reports the end, so the expected
 * results are plain lists. Written files are closed first and then compared byte for byte. An open
 * is expected to return 0 on success and an errno value on refusal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/text_file.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

std::vector<std::string> ReadAllLines(const std::string& path) {
    TextLineReader reader;
    EXPECT_EQ(reader.Open(path), 0);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_FALSE(reader.ReadLine(line));  // stays at the end
    return lines;
}

TEST(TextLineReader, LineEndsAndEndOfFileCharacter) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // In "a\r\r\nb" the first CR ends "a" alone and the second pairs with its LF, which gives an
    // empty line. A literal is split after \x1a where the next letter, b, would be read as another
    // hex digit. The last row passes the lengths 8 and 4 because its NUL would otherwise end the
    // string.
    const Case cases[] = {
        {"", {}},
        {"x", {"x"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n\n", {"", ""}},
        {"a\x1a"
         "b\r\nc",
         {"a"}},
        {"a\r\n\x1a"
         "rest",
         {"a"}},
        {"a\r\x1a", {"a"}},
        {"\x1a", {}},
        {std::string("n\0ul\r\n\xC3\xA9", 8), {std::string("n\0ul", 4), "\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::WriteFile(dir / "t.txt", c.bytes);
        EXPECT_EQ(ReadAllLines(dir / "t.txt"), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(TextLineReader, OpensOnlyRegularFiles) {
    test::TempDir dir;
    TextLineReader reader;
    EXPECT_EQ(reader.Open(dir.path()), EISDIR);
    EXPECT_EQ(reader.Open(dir / "missing.txt"), ENOENT);
    // A FIFO with no writer would block a plain open; it is refused at once.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    EXPECT_EQ(reader.Open(dir / "fifo.txt"), EINVAL);
    EXPECT_FALSE(reader.IsOpen());
    // The old text shows that a failed ReadLine also empties its argument.
    std::string line = "stale";
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_EQ(line, "");
}

TEST(TextFileWriter, WritesCrLfAndReplacesOldContent) {
    test::TempDir dir;
    // These 40 bytes outlast the 10 written below, so a writer that did not cut the file would
    // leave a tail.
    test::WriteFile(dir / "out.html", "a much longer old content that must go\r\n");
    TextFileWriter writer;
    ASSERT_EQ(writer.Open(dir / "out.html", TextFileWriter::Mode::Replace), 0);
    writer.WriteLine("a");
    writer.WriteLine("");
    writer.WriteLine("b\xC3\xA9");
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(test::ReadFile(dir / "out.html"), "a\r\n\r\nb\xC3\xA9\r\n");
}

TEST(TextFileWriter, ExclusiveNeverTakesAnExistingName) {
    test::TempDir dir;
    test::WriteFile(dir / "taken.html", "keep");
    TextFileWriter writer;
    EXPECT_EQ(writer.Open(dir / "taken.html", TextFileWriter::Mode::Exclusive), EEXIST);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(test::ReadFile(dir / "taken.html"), "keep");

    ASSERT_EQ(writer.Open(dir / "new.html", TextFileWriter::Mode::Exclusive), 0);
    writer.WriteLine("x");
    writer.Close();
    EXPECT_EQ(test::ReadFile(dir / "new.html"), "x\r\n");
    // Replace may make a file, but not the directory above it.
    EXPECT_NE(writer.Open(dir / "missing/x.html", TextFileWriter::Mode::Replace), 0);
}

}  // namespace
}  // namespace vellumar
