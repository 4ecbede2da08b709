// Tag expansion cost as the text grows: a header-file line with n tags is
// expanded for n and 8n tags; one pass per tag keeps the ratio near 8, where
// replacing the first occurrence again and again from the start would make
// it near 64. The first-occurrence loop is timed beside it for comparison.
#include <chrono>
#include <cstdio>
#include <string>

#include "gallery/tags.h"
#include "model/settings.h"

namespace {

using vellumar::PictureEntry;
using vellumar::TagContext;
using vellumar::TGallerySettings;

std::string Line(int tags) {
    std::string s;
    for (int i = 0; i < tags; ++i) s += "<TD><PicName> <PicRezBlock></TD>";
    return s;
}

template <typename F>
double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The expansion of one tag the way a first-occurrence loop does it.
std::string FirstOccurrenceLoop(std::string text, const std::string& tag, const std::string& value) {
    for (;;) {
        std::string next = vellumar::ReplaceTag(text, tag, value);
        if (next == text) return text;
        text = std::move(next);
    }
}

}  // namespace

int main() {
    TGallerySettings settings;
    PictureEntry p;
    p.Name = "sea.jpg";
    p.PictureWidth = 1600;
    p.PictureHeight = 1200;
    const TagContext ctx{settings, p, p.Name, "page00001.html"};

    const int small = 1000, large = 8 * small;
    const std::string a = Line(small), b = Line(large);
    size_t sink = 0;
    const double ta = Seconds([&] { sink += vellumar::ExpandTags(a, true, ctx).size(); });
    const double tb = Seconds([&] { sink += vellumar::ExpandTags(b, true, ctx).size(); });
    const double la = Seconds([&] { sink += FirstOccurrenceLoop(a, "<picname>", "sea.jpg").size(); });
    const double lb = Seconds([&] { sink += FirstOccurrenceLoop(b, "<picname>", "sea.jpg").size(); });

    std::printf("text of %d tags vs %d tags (8x longer)\n", small, large);
    std::printf("ExpandTags, all sixteen tags: %.6f s vs %.6f s, ratio %.1f\n", ta, tb, tb / ta);
    std::printf("first-occurrence loop, one tag: %.6f s vs %.6f s, ratio %.1f\n", la, lb, lb / la);
    std::printf("(%zu bytes produced)\n", sink);
    return 0;
}
