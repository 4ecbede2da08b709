#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/setting_names.h"

namespace vellumar {
namespace {

TEST(SettingNames, FoundByNameWhateverTheCase) {
    ASSERT_NE(FindSetting("ThumbWidth"), nullptr);
    EXPECT_EQ(FindSetting("thumbwidth"), FindSetting("ThumbWidth"));
    EXPECT_EQ(FindSetting("ThumbWidthX"), nullptr);
    EXPECT_EQ(FindSetting(""), nullptr);
}

// Each name reaches a field of its own: setting every one to a value other
// than the default changes the record, and none undoes another.
TEST(SettingNames, EveryNameReachesItsOwnField) {
    TGallerySettings s;
    std::set<std::string> names;
    for (const SettingName& n : SettingNames()) {
        SCOPED_TRACE(n.name);
        EXPECT_TRUE(names.insert(n.name).second) << "twice";
        const TGallerySettings before = s;
        std::string value;
        switch (n.kind) {
            case SettingKind::Flag:
                value = s.*n.flag ? "off" : "on";
                break;
            case SettingKind::Choice:
                value = std::to_string((s.*n.choice + 1) % static_cast<int32_t>(n.itemCount));
                break;
            case SettingKind::Number:
                value = std::to_string(s.*n.number == n.maximum ? n.minimum : n.maximum);
                break;
            case SettingKind::Text:
                value = n.keyPress == nullptr || n.keyPress == HTMLBaseNameKeyPress ? "x" : "9";
                if (n.clamp != nullptr) value = std::string(n.limit, '9');
                break;
        }
        EXPECT_EQ(SetSetting(s, n, value), std::nullopt);
        EXPECT_NE(s, before);
        EXPECT_EQ(SettingValue(s, n), value);
    }
    for (const SettingName& n : SettingNames()) EXPECT_NE(SettingValue(s, n), SettingValue({}, n)) << n.name;
    // The 42 settings of the configuration file's layout, and no more.
    size_t layout = 0;
    for (const SettingName& n : SettingNames()) layout += n.store == SettingStore::Layout ? 1 : 0;
    EXPECT_EQ(layout, 42u);
}

TEST(SettingNames, ValuesTakenAndRefused) {
    struct Case {
        const char* name;
        const char* value;
        bool taken;
        const char* after;  // SettingValue afterwards
    };
    const Case cases[] = {
        {"ThumbWidth", "150", true, "150"},
        {"ThumbWidth", "10", true, "32"},  // the clamp applied when the field is left
        {"ThumbWidth", "1500", false, "100"},
        {"ThumbWidth", "15x", false, "100"},
        {"ThumbWidth", "", false, "100"},
        {"ThumbWidth", "-5", false, "100"},
        {"BrokenThumbSize", "100", true, "230"},
        {"BrokenThumbSize", "9999", true, "9999"},
        {"HTMLDigits", "3", true, "3"},
        {"HTMLDigits", "123", false, "5"},
        {"SQuality", "4", true, "4"},
        {"SQuality", "average (integer)", true, "0"},
        {"SQuality", "5", false, "3"},
        {"SQuality", "-1", false, "3"},
        {"SEQuality", "d", true, "3"},
        {"LinkToHTML", "on", true, "on"},
        {"LinkToHTML", "YES", true, "on"},
        {"MoveBroken", "0", true, "off"},
        {"MoveBroken", "maybe", false, "on"},
        {"HTMLBaseName", "gallery", true, "gallery"},
        {"HTMLBaseName", "../x", false, "page"},
        {"HTMLBaseName", "a:b", false, "page"},
        {"ThumbDir", "thumbs", true, "thumbs"},
        {"ThumbDir", "a/b", false, ""},
        {"HeadFile", "/srv/site/head.html", true, "/srv/site/head.html"},
        {"HeadFile", "line\nbreak", false, ""},
        {"PictureEdit", "<IMG SRC=\"<ThumbName>\">", true, "<IMG SRC=\"<ThumbName>\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        TGallerySettings s;
        const SettingName* n = FindSetting(c.name);
        ASSERT_NE(n, nullptr);
        const std::optional<std::string> refusal = SetSetting(s, *n, c.value);
        EXPECT_EQ(!refusal.has_value(), c.taken);
        if (refusal) {
            EXPECT_EQ(refusal->rfind(std::string(c.name) + " accepts " + AcceptedValues(*n), 0), 0u)
                << *refusal;
            EXPECT_EQ(s, TGallerySettings{});
        }
        EXPECT_EQ(SettingValue(s, *n), c.after);
    }
}

// A value longer than the field's limit is refused whole, never cut (so no
// UTF-8 sequence is cut either).
TEST(SettingNames, LimitsCountBytes) {
    TGallerySettings s;
    const SettingName& base = *FindSetting("HTMLBaseName");
    const std::string fifty(50, 'a');
    EXPECT_EQ(SetSetting(s, base, fifty), std::nullopt);
    EXPECT_NE(SetSetting(s, base, std::string(48, 'a') + "\xC3\xA9" + "a"), std::nullopt);
    EXPECT_EQ(s.HTMLBaseName, fifty);
    EXPECT_EQ(AcceptedValues(*FindSetting("ThumbLine")), "1 to 2 digits (below 1 it becomes 1)");
    EXPECT_EQ(AcceptedValues(*FindSetting("TextBoxCase")),
              "0 to 3 or an item: Unchanged, Lowercase, Uppercase, Capital first");
}

// A wrong name is answered with the names nearest to it: a letter left out,
// swapped or added, another case, a part of the name; nothing for a word
// that is like no setting.
TEST(SettingNames, ClosestNamesOfAWrongName) {
    struct Case {
        const char* typed;
        std::vector<std::string> first;  // the leading names of the answer, in order
    };
    const Case cases[] = {
        {"ThumWidth", {"ThumbWidth"}},
        {"thumbwidht", {"ThumbWidth"}},
        {"ThumbWidths", {"ThumbWidth"}},
        {"LinkToHtml5", {"LinkToHTML"}},
        {"Heading", {"HeadFile"}},
        {"Resolution", {}},
        {"Colour", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<std::string> near = ClosestSettingNames(c.typed);
        ASSERT_GE(near.size(), c.first.size());
        EXPECT_LE(near.size(), 3u);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(near[i], c.first[i]);
        if (c.first.empty()) EXPECT_TRUE(near.empty()) << near.front();
    }
    const std::vector<std::string> part = ClosestSettingNames("Edit", 20);
    for (const char* name : {"PictureEdit", "TextBoxEdit", "HTMLImageLinkEdit"})
        EXPECT_NE(std::find(part.begin(), part.end(), name), part.end()) << name;
}

// A number setting takes whole numbers within its bounds only, and the
// settings block keeps a choice as its item's text.
TEST(SettingNames, NumbersAndStoredChoices) {
    SettingName number{"Probe", SettingKind::Number, SettingStore::Block};
    number.number = &TGallerySettings::SEQuality;  // any int32_t member serves
    number.minimum = 1;
    number.maximum = 8;
    EXPECT_EQ(AcceptedValues(number), "a whole number from 1 to 8");
    for (const char* refused : {"0", "9", "", "x", "3x", "-", "99999999999"}) {
        TGallerySettings s;
        EXPECT_NE(SetSetting(s, number, refused), std::nullopt) << refused;
        EXPECT_EQ(s, TGallerySettings{});
    }
    TGallerySettings s;
    EXPECT_EQ(SetSetting(s, number, "8"), std::nullopt);
    EXPECT_EQ(SettingValue(s, number), "8");

    const SettingName& quality = *FindSetting("SQuality");
    s.SQuality = 1;
    EXPECT_EQ(StoredSettingValue(s, quality), "Average (float)");
    EXPECT_EQ(SettingValue(s, quality), "1");
    s.SQuality = -1;  // no item selected
    EXPECT_EQ(StoredSettingValue(s, quality), "-1");
}

}  // namespace
}  // namespace vellumar
