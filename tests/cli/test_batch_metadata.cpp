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

// Runs the batch program on small JPEGs tagged for the purpose and compares the text of the HTML
// it writes. One test replaces the picture template with a bracketed row, so an option's effect
// reads as a short string; the other keeps the themes' own markup and matches it exactly. Pictures
// must be in place before Batch runs, and a page is read only once the run has succeeded.
TEST_F(BatchTest, MetadataOptionsReachThePages) {
    const std::string source = NewDir("source");
    // a.jpg is the later picture, so name order (a, b) and date order (b, a) differ and the rows
    // show which one was used.
    ASSERT_TRUE(MakeTaggedPicture(source + "a.jpg", {"-EXIF:DateTimeOriginal=2022:02:03 04:05:06"}));
    ASSERT_TRUE(MakeTaggedPicture(
        source + "b.jpg", {"-EXIF:DateTimeOriginal=2021:02:03 04:05:06", "-EXIF:GPSLatitude=1.5",
                           "-EXIF:GPSLatitudeRef=N", "-EXIF:GPSLongitude=2.5", "-EXIF:GPSLongitudeRef=E"}));
    // The brackets tell the loop below where a row starts and ends. An empty GPS still leaves the
    // space before it, hence "04:05 ]" in the expected rows.
    const std::string templ = "--set=PictureEdit=[<PicName> <DateTaken> <GPS>]";
    struct Case {
        std::vector<std::string> options;
        std::string row;
    };
    // Numbers a fresh directory for each case (pics0, pics1, ...), so none finds thumbnails or
    // pages left by an earlier one.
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
        // Joins the bracketed pieces in page order and drops the markup between them, so the order
        // of the pictures is compared too.
        for (size_t at = page.find('['); at != std::string::npos; at = page.find('[', at + 1))
            row += page.substr(at, page.find(']', at) - at + 1);
        EXPECT_EQ(row, c.row);
    }
    const ChildOutcome bad = Batch({"--sort", "size", source});
    EXPECT_EQ(bad.status, kExitNotRun);
    EXPECT_NE(bad.err.find("--sort"), std::string::npos) << bad.err;
}

// The themes show what pictures say about themselves: modern's cards the date,
// caption and exposure, its link pages the title as well; classic the caption
// under the name. A picture that says nothing gets the empty elements only.
TEST_F(BatchTest, ThemesShowDateCaptionAndExposure) {
    // An exposure of 0.004 s has to appear as 1/250 s, and the ampersand and angle brackets in the
    // description have to appear escaped.
    const std::vector<std::string> tags = {"-EXIF:DateTimeOriginal=2022:02:03 04:05:06",
                                           "-EXIF:ExposureTime=0.004", "-EXIF:FNumber=8",
                                           "-XMP-dc:Title=Harbour", "-XMP-dc:Description=Boats & <nets>"};
    const std::string modern = NewDir("modern");
    ASSERT_TRUE(MakeTaggedPicture(modern + "a.jpg", tags));
    ASSERT_TRUE(MakeTaggedPicture(modern + "b.jpg", {}));
    ASSERT_EQ(Batch({"--no-config", "--theme", "modern", modern}, false).status, kExitSuccess);
    const std::string cards = ReadFile(modern + "page00001.html");
    EXPECT_NE(
        cards.find("<span class=\"taken\">2022-02-03 04:05</span><span class=\"caption\">Boats &amp; "
                   "&lt;nets&gt;</span><span class=\"exposure\">1/250 s \xc2\xb7 f/8</span></figcaption>"),
        std::string::npos)
        << cards;
    // a.jpg fills all three elements, so this run of empty ones can only come from the untagged
    // b.jpg.
    EXPECT_NE(cards.find("<span class=\"taken\"></span><span class=\"caption\"></span><span "
                         "class=\"exposure\"></span></figcaption>"),
              std::string::npos);
    EXPECT_NE(ReadFile(modern + "a_tn.html")
                  .find("<p class=\"title\">Harbour</p><p class=\"caption\">Boats &amp; &lt;nets&gt;</p><p "
                        "class=\"taken\">2022-02-03 04:05</p><p class=\"exposure\">1/250 s \xc2\xb7 f/8</p>"),
              std::string::npos);

    const std::string classic = NewDir("classic");
    ASSERT_TRUE(MakeTaggedPicture(classic + "a.jpg", tags));
    ASSERT_EQ(Batch({"--no-config", "--theme", "classic", classic}, false).status, kExitSuccess);
    // Name, caption and line break are matched as one string, so nothing may stand between them.
    EXPECT_NE(ReadFile(classic + "page00001.html")
                  .find("a.jpg<SPAN CLASS=\"caption\">Boats &amp; &lt;nets&gt;</SPAN><BR>"),
              std::string::npos);
}

}  // namespace
}  // namespace vellumar::test
