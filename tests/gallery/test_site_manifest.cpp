// The site manifest: what is written reads back the same, names of any bytes
// included, and every line that is not of the format makes the whole
// manifest unreadable (the album is then made again from the library).
#include <gtest/gtest.h>

#include <string>

#include "gallery/site_manifest.h"

namespace vellumar::test {
namespace {

// The two digests are the values 0xff and 0x0123456789abcdef given to the manifest below, each
// written as sixteen lower-case hex digits with leading zeros. The refusal table shows that
// neither "ff" nor upper-case digits will do.
const std::string kHead =
    "vellumar-site-manifest 1\r\npictures 00000000000000ff\r\npages 0123456789abcdef\r\n";
const std::string kHash(64, 'a');

TEST(SiteManifest, WhatIsWrittenReadsBackTheSame) {
    SiteManifest m{0xff, 0x0123456789abcdefULL, {}};
    // Names that would damage a line of fields if written raw: a space parts fields, CR or LF ends
    // a line, and a bare "%41" would read back as "A" unless its percent sign were escaped too.
    const std::vector<std::string> names = {"a.jpg",
                                            "odd name%.png",
                                            std::string("cr\rlf\n\ttab.jpg"),
                                            "\xc3\xa9t\xc3\xa9.heic",
                                            std::string("del\x7f.gif"),
                                            "%41"};
    int32_t n = 1;
    for (const std::string& name : names) {
        ManifestPicture p;
        p.name = name;
        p.size = 1000 * n;
        // Runs from -4 to 1 over the six names, so times below zero and zero itself have to
        // survive, while a negative size is refused in the next test.
        p.mtimeNs = -5 + n;
        // Odd pictures carry a full hash and even ones none. An empty hash is written as "-", so
        // the field is still there to be counted.
        p.hash = n % 2 ? kHash : "";
        p.width = n;
        p.height = n + 1;
        p.thumbWidth = p.thumbHeight = p.copyWidth = p.copyHeight = n;
        p.copyIsPicture = n == 5;
        m.pictures.push_back(p);
        ++n;
    }
    ManifestPicture broken;
    broken.name = "clip.mp4";
    broken.broken = true;
    broken.reason = 2;
    m.pictures.push_back(broken);
    const std::string text = FormatSiteManifest(m);
    EXPECT_EQ(text.substr(0, kHead.size()), kHead);
    EXPECT_NE(text.find(" odd%20name%25.png\r\n"), std::string::npos) << text;
    // A broken picture takes a shorter line of its own kind: size, time, hash, reason and name,
    // with no dimensions.
    EXPECT_NE(text.find("\r\nB 0 0 - 2 clip.mp4\r\n"), std::string::npos) << text;
    const std::optional<SiteManifest> back = ParseSiteManifest(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    // Lines ended by LF or CR alone read the same.
    std::string lf, cr;
    // Each CR LF pair becomes one LF or one CR, and the extra step skips the pair's second byte.
    // This works because names hold no raw CR or LF in the text; one left unescaped would cut its
    // line in two here.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            lf += '\n';
            cr += '\r';
            ++i;
        } else {
            lf += text[i];
            cr += text[i];
        }
    }
    // An empty optional never equals a manifest, so a refused text fails here without being
    // dereferenced.
    EXPECT_EQ(ParseSiteManifest(lf), m);
    EXPECT_EQ(ParseSiteManifest(cr), m);
}

TEST(SiteManifest, AnythingElseIsRefused) {
    const std::string good = "P 10 20 - 4 3 2 1 2 2 a.jpg\r\n";
    // The rows below are mostly this line with one thing changed. If it were refused itself, their
    // refusals would prove nothing.
    ASSERT_TRUE(ParseSiteManifest(kHead + good));
    // Each picture has a single accepted spelling: "010" is refused beside "10", and "%61" because
    // a plain "a" needs no escape. Numbers must fit their type, and 99999999999999999999 is above
    // the 64-bit limit of 18446744073709551615. Reason 3 is refused where the test above reads 2
    // back. A slash, ".." or a NUL in a name is refused, so a name read back stays a single entry
    // of its directory.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"empty", ""},
        {"another version",
         "vellumar-site-manifest 2\r\npictures 00000000000000ff\r\npages 0123456789abcdef\r\n"},
        {"no pages line", "vellumar-site-manifest 1\r\npictures 00000000000000ff\r\n"},
        {"short digest", "vellumar-site-manifest 1\r\npictures ff\r\npages 0123456789abcdef\r\n"},
        {"upper-case digest",
         "vellumar-site-manifest 1\r\npictures 00000000000000FF\r\npages 0123456789abcdef\r\n"},
        {"last line not ended", kHead + "P 10 20 - 4 3 2 1 2 2 a.jpg"},
        {"unknown kind", kHead + "X 10 20 - 4 3 2 1 2 2 a.jpg\r\n"},
        {"field missing", kHead + "P 10 20 - 4 3 2 1 2 a.jpg\r\n"},
        {"two spaces", kHead + "P 10  20 - 4 3 2 1 2 2 a.jpg\r\n"},
        {"negative size", kHead + "P -10 20 - 4 3 2 1 2 2 a.jpg\r\n"},
        {"leading zero", kHead + "P 010 20 - 4 3 2 1 2 2 a.jpg\r\n"},
        {"size beyond 64 bits", kHead + "P 99999999999999999999 20 - 4 3 2 1 2 2 a.jpg\r\n"},
        {"zero width", kHead + "P 10 20 - 0 3 2 1 2 2 a.jpg\r\n"},
        {"short hash", kHead + "P 10 20 abc 4 3 2 1 2 2 a.jpg\r\n"},
        {"reason out of range", kHead + "B 10 20 - 3 a.jpg\r\n"},
        {"name with a slash", kHead + "P 10 20 - 4 3 2 1 2 2 d/a.jpg\r\n"},
        {"name dot-dot", kHead + "P 10 20 - 4 3 2 1 2 2 ..\r\n"},
        {"escaped NUL", kHead + "P 10 20 - 4 3 2 1 2 2 a%00.jpg\r\n"},
        {"needless escape", kHead + "P 10 20 - 4 3 2 1 2 2 %61.jpg\r\n"},
        {"cut escape", kHead + "P 10 20 - 4 3 2 1 2 2 a.jpg%2\r\n"},
        {"lower-case escape", kHead + "P 10 20 - 4 3 2 1 2 2 a%2f.jpg\r\n"},
        {"name too long", kHead + "P 10 20 - 4 3 2 1 2 2 " + std::string(256, 'n') + "\r\n"},
        {"a name twice", kHead + good + good},
    };
    for (const auto& [what, text] : bad) EXPECT_FALSE(ParseSiteManifest(text)) << what;
}

}  // namespace
}  // namespace vellumar::test
