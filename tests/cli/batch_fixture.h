// What the tests of the batch program share: the program run in a child
// process over picture directories made in a temporary directory, with a
// header and a footer file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {

class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        header = work.path() + "head.html";
        footer = work.path() + "foot.html";
        WriteFile(header, "<HTML><HEAD><TITLE><page></TITLE></HEAD><BODY>\r\n");
        WriteFile(footer, "</BODY></HTML>\r\n");
    }

    // A new directory under the work directory, ending with "/".
    std::string NewDir(const std::string& name) {
        const std::string dir = work.path() + name + "/";
        EXPECT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir;
        return dir;
    }

    // count photo-like JPEGs named prefix01.jpg, prefix02.jpg, ...
    static void AddJpegs(const std::string& dir, int count, const std::string& prefix = "p", int width = 160,
                         int height = 120) {
        const std::vector<uint8_t> bytes = MakeJpeg(width, height);
        for (int i = 1; i <= count; ++i)
            WriteFile(dir + prefix + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg", bytes);
    }

    // The program with args, after "--no-config --header H --footer F" unless framed is false.
    ChildOutcome Batch(std::vector<std::string> args, bool framed = true, ChildLaunch launch = {}) {
        if (framed) args.insert(args.begin(), {"--no-config", "--header", header, "--footer", footer});
        launch.program = VELLUMAR_BATCH_PROGRAM;
        launch.args = std::move(args);
        if (launch.cwd.empty()) launch.cwd = work.path();
        return RunChild(launch);
    }

    TempDir work;
    std::string header;
    std::string footer;
};

// Pages of dir: every "page*.html" file's name.
std::vector<std::string> PageFiles(const std::string& dir);

// True when text is a whole page as the tests' header and footer frame it:
// header line first, page comment last.
bool IsWholePage(const std::string& text);

}  // namespace vellumar::test
