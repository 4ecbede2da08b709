// The batch program's metadata options reach the run: --sort and --reverse
// order the pictures, --date-format writes <DateTaken>, --show-gps lets <GPS>
// say the place; a sort name it does not know ends with status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/exit_status.h"
#include "tests/cli/batch_fixture.h"
#include "tests/support/metadata_pictures.h"

namespace vellumar::test {
namespace {

TEST_F(BatchTest, MetadataOptionsReachThePages) {
    const std::string source = NewDir("source");
    ASSERT_TRUE(MakeTaggedPicture(source + "a.jpg", {"-EXIF:DateTimeOriginal=2022:02:03 04:05:06"}));
    ASSERT_TRUE(MakeTaggedPicture(
        source + "b.jpg", {"-EXIF:DateTimeOriginal=2021:02:03 04:05:06", "-EXIF:GPSLatitude=1.5",
                           "-EXIF:GPSLatitudeRef=N", "-EXIF:GPSLongitude=2.5", "-EXIF:GPSLongitudeRef=E"}));
    const std::string templ = "--set=PictureEdit=[<PicName> <DateTaken> <GPS>]";
    struct Case {
        std::vector<std::string> options;
        std::string row;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{
             {{}, "[a.jpg 2022-02-03 04:05 ][b.jpg 2021-02-03 04:05 ]"},
             {{"--sort", "date"}, "[b.jpg 2021-02-03 04:05 ][a.jpg 2022-02-03 04:05 ]"},
             {{"--sort", "name", "--reverse", "--date-format", "%d.%m.%Y"},
              "[b.jpg 03.02.2021 ][a.jpg 03.02.2022 ]"},
             {{"--show-gps"}, "[a.jpg 2022-02-03 04:05 ][b.jpg 2021-02-03 04:05 1.500000, 2.500000]"},
         }) {
        SCOPED_TRACE(c.options.empty() ? "defaults" : c.options[0]);
        const std::string dir = NewDir("pics" + std::to_string(n++));
        for (const char* name : {"a.jpg", "b.jpg"}) std::filesystem::copy_file(source + name, dir + name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {templ, dir});
        const ChildOutcome out = Batch(args);
        ASSERT_EQ(out.status, kExitSuccess) << out.err;
        const std::string page = ReadFile(dir + "page00001.html");
        std::string row;
        for (size_t at = page.find('['); at != std::string::npos; at = page.find('[', at + 1))
            row += page.substr(at, page.find(']', at) - at + 1);
        EXPECT_EQ(row, c.row);
    }
    const ChildOutcome bad = Batch({"--sort", "size", source});
    EXPECT_EQ(bad.status, kExitNotRun);
    EXPECT_NE(bad.err.find("--sort"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace vellumar::test
