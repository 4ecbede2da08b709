#include <gtest/gtest.h>

#include <string>

#include "imaging/thumbnail_geometry.h"

namespace vellumar {
namespace {

struct FitCase {
    int32_t pictureWidth, pictureHeight, boxWidth, boxHeight;
    int32_t thumbWidth, thumbHeight;
};

class FitThumbnailTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitThumbnailTest, FitsTheBoxInOneDirection) {
    const FitCase& c = GetParam();
    const ThumbnailSize size = FitThumbnail(c.pictureWidth, c.pictureHeight, c.boxWidth, c.boxHeight);
    EXPECT_EQ(size.width, c.thumbWidth);
    EXPECT_EQ(size.height, c.thumbHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitThumbnailTest,
                         testing::Values(
                             // Equal ratios fit the height.
                             FitCase{200, 150, 100, 75, 100, 75}, FitCase{640, 480, 100, 75, 100, 75},
                             FitCase{1600, 1200, 100, 75, 100, 75},
                             // The width is fitted when its ratio is strictly larger.
                             FitCase{300, 201, 100, 75, 100, 67},
                             // Halves go to the even side: 50.5 gives 50, 51.5 gives 52.
                             FitCase{200, 101, 100, 75, 100, 50}, FitCase{200, 103, 100, 75, 100, 52},
                             // The height is fitted; small pictures are enlarged.
                             FitCase{480, 640, 100, 75, 56, 75}, FitCase{16, 16, 100, 75, 75, 75},
                             FitCase{1, 1, 100, 75, 75, 75},
                             // A side that rounds to 0 becomes 1.
                             FitCase{1000, 4, 100, 75, 100, 1}, FitCase{4, 1000, 100, 75, 1, 75},
                             FitCase{65535, 1, 100, 75, 100, 1}, FitCase{1, 65535, 100, 75, 1, 75},
                             // The largest pictures and other boxes.
                             FitCase{65535, 65535, 100, 75, 75, 75},
                             FitCase{65535, 65534, 999, 999, 999, 999},
                             FitCase{65534, 65535, 999, 999, 999, 999}, FitCase{4000, 3000, 32, 999, 32, 24},
                             FitCase{3000, 4000, 999, 32, 24, 32}),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             const FitCase& c = info.param;
                             return std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) +
                                    "_in_" + std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight);
                         });

}  // namespace
}  // namespace vellumar
