#include <gtest/gtest.h>

#include <string>

#include "gallery/url_text.h"

namespace vellumar {
namespace {

struct UrlCase {
    std::string name;
    std::string segment;
};

// Ordinary names, spaces inside included, stay as they are; "%" is encoded
// first, so that "%23" in a name stays a name and not a "#".
const UrlCase kUrlCases[] = {
    {"sea.jpg", "sea.jpg"},
    {"my holiday (2) & more.jpg", "my holiday (2) & more.jpg"},
    {"a#b.jpg", "a%23b.jpg"},
    {"a%23b.jpg", "a%2523b.jpg"},
    {"q?x=1.jpg", "q%3Fx=1.jpg"},
    {"100% #1?.jpg", "100%25 %231%3F.jpg"},
    {"new\nline\rtab\t.jpg", "new%0Aline%0Dtab%09.jpg"},
    {std::string("nul\0x", 5), "nul%00x"},
    {"del\x7F.jpg", "del%7F.jpg"},
    {"Caf\xC3\xA9 \xC3\x91"
     "and\xC3\xBA \xC3\xA9.jpg",
     "Caf%C3%A9 %C3%91and%C3%BA %C3%A9.jpg"},
    {"c:d.jpg", "c%3Ad.jpg"},
    {"back\\slash.jpg", "back%5Cslash.jpg"},
    {" lead.jpg", "%20lead.jpg"},
    {"trail.jpg ", "trail.jpg%20"},
    {"  two.jpg", "%20 two.jpg"},
    {"", ""},
};

TEST(UrlSegment, EncodesWhatABrowserWouldMisread) {
    for (const UrlCase& c : kUrlCases) EXPECT_EQ(UrlSegment(c.name), c.segment) << c.name;
}

TEST(UrlPath, EncodesEverySegmentAndKeepsTheSlashes) {
    EXPECT_EQ(UrlPath("thumbs"), "thumbs");
    EXPECT_EQ(UrlPath("../sea.jpg"), "../sea.jpg");
    EXPECT_EQ(UrlPath("t: x/ y#"), "t%3A x/%20y%23");
    EXPECT_EQ(UrlPath("a//b/"), "a//b/");
}

}  // namespace
}  // namespace vellumar
