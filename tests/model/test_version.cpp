/*
 * Checks that a version number is printed as hundreds, a dot and a two-digit remainder, so 105
 * gives 1.05.
 */
#include <gtest/gtest.h>

#include "model/version.h"

namespace vellumar {
namespace {

TEST(VersionText, HundredsThenTwoDigits) {
    EXPECT_EQ(VersionText(130), "1.30");
    EXPECT_EQ(VersionText(105), "1.05");
    EXPECT_EQ(VersionText(7), "0.07");
    EXPECT_EQ(VersionText(1200), "12.00");
    EXPECT_EQ(VersionText(kProgramVersion), "1.30");
}

}  // namespace
}  // namespace vellumar
