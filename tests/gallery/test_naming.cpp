/*
 * Pins down how thumbnail and link page names are derived from a picture's name, how such names
 * are recognised, and the hash text used in shortened names.
 */
#include <gtest/gtest.h>

#include <string>

#include "gallery/naming.h"

namespace vellumar {
namespace {

TEST(Naming, StemRuleAndMarker) {
    struct Case {
        const char* name;
        const char* stem;
        const char* thumb;
        const char* link;
    };
    // The stem ends at the first dot, so a name with a leading dot has an empty one, and so does a
    // name without any.
    const Case cases[] = {
        {"sea.jpg", "sea", "sea_tn.jpg", "sea_tn.html"},
        {"Sea.Old.JPG", "Sea", "Sea_tn.jpg", "Sea_tn.html"},
        {"README", "", "_tn.jpg", "_tn.html"},
        {".hidden.png", "", "_tn.jpg", "_tn.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameStem(c.name), c.stem);
        // The extra parentheses keep the macro from splitting the braces at their comma.
        EXPECT_EQ(StemRuleNames(c.name), (PictureNames{c.thumb, c.link}));
        EXPECT_TRUE(HoldsNameMarker(c.thumb));
        EXPECT_TRUE(HoldsNameMarker(c.link));
        EXPECT_FALSE(HoldsNameMarker(c.name));
    }
    EXPECT_TRUE(HoldsNameMarker(kNameRecordFile));
    EXPECT_FALSE(HoldsNameMarker("a_TN.jpg"));  // exact case
}

// FNV-1a's published values, as the whole-name rule's cut names carry them.
TEST(Naming, HashIsFnv1aInEightHexDigits) {
    EXPECT_EQ(NameHashText(""), "811c9dc5");
    EXPECT_EQ(NameHashText("a"), "e40c292c");
    EXPECT_EQ(NameHashText("foobar"), "bf9cf968");
}

}  // namespace
}  // namespace vellumar
