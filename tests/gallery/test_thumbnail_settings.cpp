#include <gtest/gtest.h>

#include "base/errors.h"
#include "gallery/thumbnail_settings.h"
#include "model/settings.h"

namespace vellumar {
namespace {

TEST(ThumbnailRequestFor, ReadsTheNumbersAndPassesTheConverterItsTexts) {
    TGallerySettings s;
    s.ThumbWidth = "0120";
    s.ThumbHeight = "64";
    s.JQuality = "336";
    s.SQuality = BestFloat;
    s.PJPEG = true;
    s.VisConv = true;
    s.JEQuality = "90";
    const ThumbnailRequest r = ThumbnailRequestFor(s);
    EXPECT_EQ(r.boxWidth, 120);
    EXPECT_EQ(r.boxHeight, 64);
    EXPECT_EQ(r.jpegQuality, 336);
    EXPECT_EQ(r.scaleQuality, BestFloat);
    EXPECT_TRUE(r.progressive);
    // The converter gets the field texts as typed, not the numbers read from them.
    EXPECT_EQ(r.converter.boxWidth, "0120");
    EXPECT_EQ(r.converter.boxHeight, "64");
    EXPECT_EQ(r.converter.quality, "90");
    EXPECT_TRUE(r.converter.progressive);
    EXPECT_TRUE(r.converter.visible);

    s.ThumbWidth = "1O0";
    EXPECT_THROW(ThumbnailRequestFor(s), ConversionError);
}

TEST(ThumbnailRequestFor, ScalingLetterFollowsTheListAndIsEmptyOutsideIt) {
    const std::pair<int32_t, const char*> cases[] = {{0, "a"}, {2, "c"}, {3, "d"}, {-1, ""}, {4, ""}};
    for (const auto& [index, letter] : cases) {
        TGallerySettings s;
        s.SEQuality = index;
        EXPECT_EQ(ThumbnailRequestFor(s).converter.scalingLetter, letter) << index;
    }
}

}  // namespace
}  // namespace vellumar
