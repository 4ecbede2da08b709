/*
 * Describes the gallery settings in one table and lets callers find, check, set, print and copy a
 * setting through its row instead of naming its field. A row ties a name to a pointer to a member
 * of TGallerySettings, and its kind tells which member pointer is in use, so code that touches a
 * value looks at the kind first. FindSetting turns a name into a row, and SetSetting parses,
 * checks and clamps a text before it writes; SettingValue and StoredSettingValue go the other way.
 * The rule lists by kind are derived from the same table. Table and lists are built on first use
 * and then kept, so the pointers and spans handed out stay valid.
 */
#include "model/setting_names.h"

#include <algorithm>

#include "base/errors.h"
#include "base/text.h"

namespace vellumar {

namespace {

using S = TGallerySettings;
using Store = SettingStore;

// A named pair instead of a bare bool, so that a table row reads Theme::May rather than true; the
// helpers below turn it into the row's bool.
enum class Theme : bool { No = false, May = true };

// Row for a setting kept as text, including the numbers typed into line edits. The limit counts
// bytes, and a null keyPress means that no character filter applies.
SettingName Text(const char* name, std::string S::*member, size_t limit, bool (*keyPress)(char), Store store,
                 Theme theme, const char* about) {
    // The initializer is positional: name, kind, store, theme flag, description. The helpers below
    // rely on the same order of SettingName's members.
    SettingName s{name, SettingKind::Text, store, theme == Theme::May, about};
    s.text = member;
    s.limit = limit;
    s.keyPress = keyPress;
    // The clamp is looked up by the setting's name, so a renamed row must still match its clamp.
    // Code that uses the field tests it for null first, as not every text has one.
    s.clamp = FindClamp(name);
    return s;
}

// Row for a setting kept as an index into a list of item texts. N is deduced from the array, so
// the count follows the list when items are added.
template <size_t N>
SettingName Choice(const char* name, int32_t S::*member, const std::array<const char*, N>& items, Store store,
                   Theme theme, const char* about) {
    SettingName s{name, SettingKind::Choice, store, theme == Theme::May, about};
    s.choice = member;
    // The row keeps a pointer into the caller's array, not a copy, so the array must live as long
    // as the table.
    s.items = items.data();
    s.itemCount = N;
    return s;
}

// Row for an on/off setting; the member pointer is all it needs beyond the common fields.
SettingName Flag(const char* name, bool S::*member, Store store, Theme theme, const char* about) {
    SettingName s{name, SettingKind::Flag, store, theme == Theme::May, about};
    s.flag = member;
    return s;
}

// Row for a setting kept as a real integer. Both bounds are inclusive: with 1 and 100, SetSetting
// takes 1 and 100 and refuses 0 and 101. A value out of range is refused, not clamped as some
// texts are.
[[maybe_unused]] SettingName Number(const char* name, int32_t S::*member, int32_t minimum, int32_t maximum,
                                    Store store, Theme theme, const char* about) {
    SettingName s{name, SettingKind::Number, store, theme == Theme::May, about};
    s.number = member;
    s.minimum = minimum;
    s.maximum = maximum;
    return s;
}

// A short name for the rows with plain digit fields. It is the same function pointer as
// ThumbWidthKeyPress, which is how IsDigitsFilter recognises these rows later.
constexpr bool (*kDigits)(char) = ThumbWidthKeyPress;

// THE table. The layout's settings come first, in the order of the record
// (texts, choices, flags); new settings are added at the end, Store::Block.
const std::vector<SettingName>& Schema() {
    // Built once, at the first call, and never changed afterwards, so addresses of its rows can be
    // handed out. Row order shows outside: SettingNames returns it as it stands, and
    // ClosestSettingNames falls back on it for ties. The 11 bytes of LargeSize hold its longest
    // form, 16384x16384 (5 + 1 + 5).
    static const std::vector<SettingName> schema = {
        // Main window.
        Text("HeadFile", &S::HeadFile, limits::Path, nullptr, Store::Layout, Theme::No,
             "Header file copied to the top of every index page"),
        Text("FootFile", &S::FootFile, limits::Path, nullptr, Store::Layout, Theme::No,
             "Footer file copied to the bottom of every index page"),
        Text("DirFile", &S::DirFile, limits::Path, nullptr, Store::Layout, Theme::No,
             "Directory list file: one picture directory per line"),
        Text("PicDir", &S::PicDir, limits::Path, nullptr, Store::Layout, Theme::No,
             "The picture directory of a single-directory run"),
        Text("ThumbWidth", &S::ThumbWidth, limits::ThumbWidth, kDigits, Store::Layout, Theme::May,
             "Thumbnail box width in pixels"),
        Text("ThumbHeight", &S::ThumbHeight, limits::ThumbHeight, kDigits, Store::Layout, Theme::May,
             "Thumbnail box height in pixels"),
        Text("TextBoxHeight", &S::TextBoxHeight, limits::TextBoxHeight, kDigits, Store::Layout, Theme::May,
             "Text box height in pixels"),
        Text("TextFontSize", &S::TextFontSize, limits::TextFontSize, kDigits, Store::Layout, Theme::May,
             "Font size of the text box (<FontSize>)"),
        Text("ThumbLine", &S::ThumbLine, limits::ThumbLine, kDigits, Store::Layout, Theme::May,
             "Thumbnails per line"),
        Text("RowsPerPage", &S::RowsPerPage, limits::RowsPerPage, kDigits, Store::Layout, Theme::May,
             "Rows of thumbnails per index page"),
        Text("JQuality", &S::JQuality, limits::JQuality, kDigits, Store::Layout, Theme::No,
             "JPEG quality of the thumbnails"),
        // Advanced HTML Options dialog.
        Text("PictureEdit", &S::PictureEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of a picture box"),
        Text("TextBoxEdit", &S::TextBoxEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of a text box"),
        Text("PicEmptyEdit", &S::PicEmptyEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of an empty picture box"),
        Text("TextEmptyEdit", &S::TextEmptyEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of an empty text box"),
        Text("PicRezEdit", &S::PicRezEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of <PicRezBlock>, the resolution"),
        Text("PicSizeEdit", &S::PicSizeEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of <PicSizeBlock>, the file size"),
        Text("BlockStart", &S::BlockStart, limits::Template, nullptr, Store::Layout, Theme::May,
             "Written before the first row"),
        Text("BlockSep", &S::BlockSep, limits::Template, nullptr, Store::Layout, Theme::May,
             "Written between two rows"),
        Text("BlockEnd", &S::BlockEnd, limits::Template, nullptr, Store::Layout, Theme::May,
             "Written after the last row"),
        Text("HTMLImageLinkEdit", &S::HTMLImageLinkEdit, limits::Template, nullptr, Store::Layout, Theme::May,
             "Template of the picture on its link page"),
        Text("HTMLBaseName", &S::HTMLBaseName, limits::Name, HTMLBaseNameKeyPress, Store::Layout, Theme::No,
             "Index page names: this, then the page number"),
        Text("HTMLDigits", &S::HTMLDigits, limits::HTMLDigits, HTMLDigitsKeyPress, Store::Layout, Theme::No,
             "Digits of the page number in page names"),
        Text("ThumbDir", &S::ThumbDir, limits::Name, HTMLBaseNameKeyPress, Store::Layout, Theme::No,
             "Sub-directory for thumbnails and link pages (empty: beside the pictures)"),
        Text("HTMLFileHeader", &S::HTMLFileHeader, limits::Path, nullptr, Store::Layout, Theme::No,
             "Header file of the link pages"),
        Text("HTMLFileFooter", &S::HTMLFileFooter, limits::Path, nullptr, Store::Layout, Theme::No,
             "Footer file of the link pages"),
        // External Encoder Options dialog.
        Text("JEQuality", &S::JEQuality, limits::JEQuality, BrokenThumbSizeKeyPress, Store::Layout, Theme::No,
             "JPEG quality asked of the external converter"),
        Text("BrokenThumbSize", &S::BrokenThumbSize, limits::BrokenThumbSize, BrokenThumbSizeKeyPress,
             Store::Layout, Theme::No, "Largest thumbnail in bytes the converter may leave"),
        Choice("SQuality", &S::SQuality, kSQualityItems, Store::Layout, Theme::No,
               "Scale quality of the thumbnails"),
        Choice("TextBoxCase", &S::TextBoxCase, kTextBoxCaseItems, Store::Layout, Theme::May,
               "Case of the picture names in the text box"),
        Choice("SEQuality", &S::SEQuality, kSEQualityItems, Store::Layout, Theme::No,
               "Scale quality asked of the external converter"),
        Flag("IncludeRes", &S::IncludeRes, Store::Layout, Theme::May, "The resolution in the text box"),
        Flag("IncludeSize", &S::IncludeSize, Store::Layout, Theme::May, "The file size in the text box"),
        Flag("PJPEG", &S::PJPEG, Store::Layout, Theme::No, "Progressive JPEG thumbnails"),
        Flag("OWriteExisting", &S::OWriteExisting, Store::Layout, Theme::No,
             "Make existing thumbnails again"),
        Flag("InsertPage", &S::InsertPage, Store::Layout, Theme::No, "The page number in header and footer"),
        Flag("UseDirList", &S::UseDirList, Store::Layout, Theme::No,
             "Run the directories of DirFile instead of PicDir"),
        Flag("MoveBroken", &S::MoveBroken, Store::Layout, Theme::No, "Move broken pictures into broken/"),
        Flag("LinkToHTML", &S::LinkToHTML, Store::Layout, Theme::May, "A link page per picture"),
        Flag("ExtEnabled", &S::ExtEnabled, Store::Layout, Theme::No, "Use the external converter"),
        Flag("SaveBrokenThumbs", &S::SaveBrokenThumbs, Store::Layout, Theme::No,
             "Keep thumbnails the converter left too large"),
        Flag("VisConv", &S::VisConv, Store::Layout, Theme::No, "Show the external converter's window"),
        // The settings block (new settings: one row each, below).
        Text("Theme", &S::Theme, limits::Path, nullptr, Store::Block, Theme::No,
             "The theme last applied (name or folder); empty: none"),
        Text("EntryPage", &S::EntryPage, limits::Name, nullptr, Store::Block, Theme::May,
             "The page a visitor opens first, a copy of the first index page; written when the "
             "pages link to each other; empty: none"),
        Flag("Recursive", &S::Recursive, Store::Block, Theme::No,
             "Page every directory under the picture directories, with album indexes"),
        Flag("PairRawWithJpeg", &S::PairRawWithJpeg, Store::Block, Theme::No,
             "A RAW file beside a JPEG of the same name is shown once, as the JPEG, whose link page links "
             "the RAW"),
        Text("AlbumHeadFile", &S::AlbumHeadFile, limits::Path, nullptr, Store::Block, Theme::No,
             "Header file of the album indexes; empty: the built-in one"),
        Text("AlbumFootFile", &S::AlbumFootFile, limits::Path, nullptr, Store::Block, Theme::No,
             "Footer file of the album indexes; empty: the built-in one"),
        Text("AlbumCellEdit", &S::AlbumCellEdit, limits::Template, nullptr, Store::Block, Theme::May,
             "Template of a sub-album's cell in an album index"),
        Text("AlbumPicturesEdit", &S::AlbumPicturesEdit, limits::Template, nullptr, Store::Block, Theme::May,
             "Template of an album index's link to the directory's own pictures"),
        Choice("DecodeScale", &S::DecodeScale, kDecodeScaleItems, Store::Block, Theme::No,
               "exact: pictures decoded at full size; fast: decoded reduced to twice the outputs where "
               "the format allows, a faster run with slightly different thumbnail pixels; auto: exact "
               "in place, fast in site mode"),
        Text("DateFormat", &S::DateFormat, limits::Template, nullptr, Store::Block, Theme::May,
             "How <DateTaken> writes the date taken: %Y %y %m %d %e %H %I %M %S %p %b %B %a %A %j %z %Z %%"),
        Text("PicInfoEdit", &S::PicInfoEdit, limits::Template, nullptr, Store::Block, Theme::May,
             "Template of <PicInfoBlock>: what a picture says about itself (it may hold <PicSizeBlock> and "
             "<PicRezBlock>)"),
        Choice("SortOrder", &S::SortOrder, kSortOrderItems, Store::Block, Theme::No,
               "The order of a run's new pictures: by name, by the date taken (undated last), by the "
               "file's modification time"),
        Flag("SortReverse", &S::SortReverse, Store::Block, Theme::No, "SortOrder the other way round"),
        Flag("ShowGps", &S::ShowGps, Store::Block, Theme::No,
             "<GPS> and <GPSLink> show where a picture was taken; off: no page says where"),
        Text("SiteDir", &S::SiteDir, limits::Path, nullptr, Store::Block, Theme::No,
             "Site mode: each picture directory's gallery goes into SiteDir/<its name>, the picture "
             "directories are only read; empty: the galleries are written into them"),
        Text("LargeSize", &S::LargeSize, 11, nullptr, Store::Block, Theme::May,
             "Site mode: the bound W or WxH (16 to 16384) of the web-size copies the link pages show"),
        Number("LargeQuality", &S::LargeQuality, 1, 100, Store::Block, Theme::May,
               "Site mode: the JPEG quality of the web-size copies"),
        Choice("Originals", &S::Originals, kOriginalsItems, Store::Block, Theme::No,
               "Site mode: what the site carries of each original file, linked from its link page"),
        Flag("VerifyContent", &S::VerifyContent, Store::Block, Theme::No,
             "Site mode: a re-run compares each picture's content (SHA-256) too, not only its size and time"),
    };
    // Returned by reference, because a copy would leave callers with pointers to rows that are
    // gone.
    return schema;
}

// Views of the table by kind, for the window's bindings (settings.h).
template <class Rule>
std::vector<Rule> RulesOf(SettingKind kind) {
    // Rule and kind must be passed as a matching pair: the kind picks the rows, while Rule picks
    // the member pointer read from them. A mismatch would still compile and would read a pointer
    // that the row's helper did not set.
    std::vector<Rule> rules;
    for (const SettingName& s : Schema()) {
        if (s.kind != kind) continue;
        // Resolved at compile time, so each instance contains just the push_back that fits its
        // Rule's fields. Whatever is neither a text nor a choice rule is taken as a flag rule.
        if constexpr (std::is_same_v<Rule, TextSettingRule>)
            rules.push_back({s.name, s.text, s.limit, s.keyPress});
        else if constexpr (std::is_same_v<Rule, ChoiceSettingRule>)
            rules.push_back({s.name, s.choice, static_cast<int32_t>(s.itemCount)});
        else
            rules.push_back({s.name, s.flag});
    }
    return rules;
}

// Linear search by exact name, case included. The result points into the span's storage, so that
// storage must outlive it; null means that no rule has the name.
template <class Rule>
const Rule* FindRule(std::span<const Rule> rules, std::string_view name) {
    // The loop variable has to be a reference, since its address is returned.
    for (const Rule& rule : rules)
        if (name == rule.name) return &rule;
    return nullptr;
}

// Tells a number kept as text from free text by comparing filter addresses. A new digits filter
// has to be added here, or its settings would accept an empty text and be described as plain text.
bool IsDigitsFilter(const SettingName& s) {
    return s.keyPress == ThumbWidthKeyPress || s.keyPress == HTMLDigitsKeyPress ||
           s.keyPress == BrokenThumbSizeKeyPress;
}

// Letter case is ignored, so "Yes" and "ON" both count as true. An empty optional means that the
// word is unknown, which is different from false.
std::optional<bool> ParseFlag(const std::string& value) {
    const std::string v = ToLowerAscii(value);
    if (v == "on" || v == "yes" || v == "true" || v == "1") return true;
    if (v == "off" || v == "no" || v == "false" || v == "0") return false;
    return std::nullopt;
}

// Decimal digits, optionally after one "-", with at most 9 digits.
std::optional<int32_t> ParseInteger(const std::string& value) {
    // One leading "-" is taken off here and put back at the end. A "+", a blank or a second "-"
    // stays in the digits and is refused in the loop.
    const bool negative = !value.empty() && value[0] == '-';
    const std::string digits = negative ? value.substr(1) : value;
    // Nine digits give at most 999999999, which fits an int32_t, so the sum below cannot overflow
    // and needs no check of its own. The size test also refuses an empty text and a lone "-".
    // Leading zeros count towards the nine.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // For "407", n goes 4, 40, 407.
        n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

// Accepts an item's text in any letter case, or its index. Items are tried first, so an item that
// is itself a number wins over the index of the same spelling.
std::optional<int32_t> ParseChoice(const SettingName& s, const std::string& value) {
    for (size_t i = 0; i < s.itemCount; ++i)
        if (ToLowerAscii(value) == ToLowerAscii(s.items[i])) return static_cast<int32_t>(i);
    // An index is at most two characters long and has no sign, so "03" means 3 while "003" and
    // "-0" are refused. A list with more than 100 items could not be reached fully by index.
    if (value.empty() || value.size() > 2 || value[0] == '-') return std::nullopt;
    const std::optional<int32_t> index = ParseInteger(value);
    // The cast to size_t is sound because a leading "-" was refused above. With 3 items, 2 passes
    // and 3 does not.
    if (!index || static_cast<size_t>(*index) >= s.itemCount) return std::nullopt;
    return index;
}

// A text a line edit could hold: no line breaks or other control characters.
bool IsOneLine(const std::string& value) {
    // The cast matters where char is signed: without it, the bytes of a UTF-8 letter would be
    // negative, compare below 0x20 and be refused as control characters.
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// Applies the line edit's key filter to a whole text, one byte at a time, so a value set by name
// obeys the same character rules as one typed. An empty text passes, and SetSetting deals with it
// separately.
bool PassesFilter(const SettingName& s, const std::string& value) {
    if (s.keyPress == nullptr) return true;
    // Code 8 is backspace: a key a filter may let through for editing, but not a character a value
    // may hold.
    for (char c : value)
        if (!s.keyPress(c) || c == 8) return false;
    return true;
}

// Edits (insert, delete, replace) between two names, A-Z folded.
size_t EditDistance(std::string_view a, std::string_view b) {
    const std::string x = ToLowerAscii(a);
    const std::string y = ToLowerAscii(b);
    std::vector<size_t> row(y.size() + 1);
    // The row for an empty x: reaching the first j letters of y takes j insertions.
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        // Holds the value up and to the left of the current cell, which the single row would
        // otherwise have lost by overwriting it.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            // The old row[j] has to be saved before the next line replaces it, because it is the
            // diagonal of the next column.
            const size_t above = row[j];
            // The three candidates are: drop a letter of x (row[j], still from the row above),
            // insert a letter of y (row[j - 1], already from this row), and match or replace
            // (diagonal plus 0 or 1).
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

}  // namespace

// Builds the list on the first call and returns a view of it. The vector is static, so the span
// and pointers to its rules stay valid after the return.
std::span<const TextSettingRule> TextSettingRules() {
    static const std::vector<TextSettingRule> rules = RulesOf<TextSettingRule>(SettingKind::Text);
    return rules;
}
// As for the text rules, with the item count in place of the limit and filter.
std::span<const ChoiceSettingRule> ChoiceSettingRules() {
    static const std::vector<ChoiceSettingRule> rules = RulesOf<ChoiceSettingRule>(SettingKind::Choice);
    return rules;
}
// The last of the rule lists. Settings of kind Number have none, so they are reached through
// SettingNames and the searches over it.
std::span<const FlagSettingRule> FlagSettingRules() {
    static const std::vector<FlagSettingRule> rules = RulesOf<FlagSettingRule>(SettingKind::Flag);
    return rules;
}

// These three searches want the exact spelling and see one kind each: a flag's name given to
// FindTextSetting yields null.
const TextSettingRule* FindTextSetting(std::string_view name) { return FindRule(TextSettingRules(), name); }
const ChoiceSettingRule* FindChoiceSetting(std::string_view name) {
    return FindRule(ChoiceSettingRules(), name);
}
const FlagSettingRule* FindFlagSetting(std::string_view name) { return FindRule(FlagSettingRules(), name); }

// Every setting of every kind, in table order.
std::span<const SettingName> SettingNames() { return Schema(); }

// Finds a row of whatever kind with letter case ignored, so "thumbwidth" finds ThumbWidth. Returns
// null when there is none.
const SettingName* FindSetting(std::string_view name) {
    // Folded once before the loop; each row's name is folded as it is compared.
    const std::string folded = ToLowerAscii(name);
    for (const SettingName& s : SettingNames())
        if (ToLowerAscii(s.name) == folded) return &s;
    return nullptr;
}

// Like FindSetting, but "thumbwidth" does not find ThumbWidth here.
const SettingName* FindSettingExactly(std::string_view name) {
    for (const SettingName& s : SettingNames())
        if (name == s.name) return &s;
    return nullptr;
}

// Suggestions for a name that was not found: at most count names, nearest first, and an empty list
// when nothing is near enough.
std::vector<std::string> ClosestSettingNames(std::string_view name, size_t count) {
    // A name is close when fewer than half of its letters (at least two) must change.
    const size_t limit = std::max<size_t>(2, std::min(name.size(), size_t{40}) / 2);
    // Each entry is distance, then name, so the sort can work on the distance alone.
    std::vector<std::pair<size_t, std::string>> near;
    const std::string folded = ToLowerAscii(name);
    for (const SettingName& s : SettingNames()) {
        // For "width" the limit is 2 and the distance to ThumbWidth is 5, so it would drop out. As
        // "width" occurs in that name, the distance is lowered to 2 and the name stays. Lowering
        // to the limit rather than to 0 keeps real near misses ahead of it.
        size_t distance = EditDistance(name, s.name);
        // A name that holds what was typed ("width" in ThumbWidth) is close too.
        if (folded.size() >= 3 && ToLowerAscii(s.name).find(folded) != std::string::npos)
            distance = std::min(distance, limit);
        // A distance equal to the limit still counts, which the lowered distance above depends on.
        if (distance <= limit) near.emplace_back(distance, s.name);
    }
    // The stable sort leaves names of equal distance in table order, so the same input gives the
    // same list each time.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (size_t i = 0; i < near.size() && i < count; ++i) names.push_back(near[i].second);
    return names;
}

// A word for the kind of value a setting takes. Text leaves the switch, because its word depends
// on the filter: ThumbWidth is a "number text", PicDir a "text".
const char* KindName(const SettingName& s) {
    switch (s.kind) {
        case SettingKind::Flag:
            return "flag";
        case SettingKind::Choice:
            return "choice";
        case SettingKind::Number:
            return "number";
        case SettingKind::Text:
            break;
    }
    return IsDigitsFilter(s) ? "number text" : "text";
}

// Puts into words what SetSetting checks, and SetSetting builds its refusals from it. A change to
// the checks there needs the matching change here.
std::string AcceptedValues(const SettingName& s) {
    switch (s.kind) {
        case SettingKind::Flag:
            return "on or off (also yes/no, true/false, 1/0)";
        case SettingKind::Choice: {
            // The highest index is the count less one, so the list must not be empty: the
            // subtraction is unsigned and would wrap.
            std::string text = "0 to " + std::to_string(s.itemCount - 1) + " or an item:";
            for (size_t i = 0; i < s.itemCount; ++i) text += std::string(i == 0 ? " " : ", ") + s.items[i];
            return text;
        }
        case SettingKind::Number:
            return "a whole number from " + std::to_string(s.minimum) + " to " + std::to_string(s.maximum);
        case SettingKind::Text:
            break;
    }
    // The clamp is spelled out because a number that is too small is not refused: it is replaced,
    // and the user would otherwise be surprised by the stored value.
    if (IsDigitsFilter(s)) {
        std::string text = "1 to " + std::to_string(s.limit) + " digits";
        if (s.clamp != nullptr)
            text +=
                " (below " + std::to_string(s.clamp->minimum) + " it becomes " + s.clamp->replacement + ")";
        return text;
    }
    std::string text = "one line of at most " + std::to_string(s.limit) + " bytes";
    // The filter is a function and cannot be printed, so its characters are repeated here by hand
    // and have to follow HTMLBaseNameKeyPress.
    if (s.keyPress == HTMLBaseNameKeyPress) text += " without any of \" * . / : ; < > ? \\ |";
    return text;
}

// Sets one setting from a text. Returns nothing on success and the message to show on refusal; a
// refused value leaves settings as they were, because each field is written after its last check.
std::optional<std::string> SetSetting(TGallerySettings& settings, const SettingName& s,
                                      const std::string& value) {
    // A value with control characters is described instead of quoted, so that a line break in it
    // cannot split the message.
    const std::string shown = IsOneLine(value) ? "\"" + value + "\"" : "a value with control characters";
    // Built before the value is examined, as each kind's failure returns the same message.
    const std::string refusal = std::string(s.name) + " accepts " + AcceptedValues(s) + ", not " + shown;
    switch (s.kind) {
        case SettingKind::Flag: {
            const std::optional<bool> on = ParseFlag(value);
            if (!on) return refusal;
            settings.*s.flag = *on;
            return std::nullopt;
        }
        case SettingKind::Choice: {
            const std::optional<int32_t> index = ParseChoice(s, value);
            if (!index) return refusal;
            settings.*s.choice = *index;
            return std::nullopt;
        }
        case SettingKind::Number: {
            const std::optional<int32_t> n = ParseInteger(value);
            // ParseInteger lets a minus sign through, so the range test is what refuses a negative
            // number where the minimum is above it.
            if (!n || *n < s.minimum || *n > s.maximum) return refusal;
            settings.*s.number = *n;
            return std::nullopt;
        }
        case SettingKind::Text:
            break;
    }
    // The three tests cover length in bytes, control characters and the setting's own filter. They
    // come before the clamp, which therefore gets a text of bounded length.
    if (value.size() > s.limit || !IsOneLine(value) || !PassesFilter(s, value)) return refusal;
    // An empty text passes the filter, having no character to fail it, but it is no number, so
    // digit settings refuse it here. Free texts may be empty, which several of them use to mean
    // "none".
    if (IsDigitsFilter(s) && value.empty()) return refusal;
    // The clamp works on a copy, so a conversion that throws cannot leave a half-changed value in
    // settings.
    std::string text = value;
    if (s.clamp != nullptr) {
        try {
            // May replace the text, so the stored value can differ from the one passed in. Read it
            // back with SettingValue when the final value matters.
            ApplyClamp(text, s.clamp->minimum, s.clamp->replacement);
        } catch (const ConversionError&) {
            // A text that passes the filter can still fail to convert; it becomes an ordinary
            // refusal instead of an exception for the caller. Other exceptions pass through.
            return refusal;
        }
    }
    settings.*s.text = text;
    return std::nullopt;
}

// The value as text, in a form SetSetting can read: on or off for a flag, the index for a choice,
// decimal digits for a number, and a text as it stands.
std::string SettingValue(const TGallerySettings& settings, const SettingName& s) {
    switch (s.kind) {
        case SettingKind::Flag:
            return settings.*s.flag ? "on" : "off";
        case SettingKind::Choice:
            return std::to_string(settings.*s.choice);
        case SettingKind::Number:
            return std::to_string(settings.*s.number);
        case SettingKind::Text:
            break;
    }
    return settings.*s.text;
}

// Like SettingValue, except that a choice is given by its item text. That text keeps its meaning
// if the list is reordered, where an index would not.
std::string StoredSettingValue(const TGallerySettings& settings, const SettingName& s) {
    if (s.kind == SettingKind::Choice) {
        const int32_t index = settings.*s.choice;
        // An index outside the list has no item, so it falls through and is written as a number
        // instead of reading past the array. ParseChoice would refuse that number when it is read
        // back.
        if (index >= 0 && static_cast<size_t>(index) < s.itemCount) return s.items[index];
    }
    return SettingValue(settings, s);
}

// Copies one setting between records as it stands, with no check or clamp, so the target gets
// exactly what the source holds. Other fields of the target are untouched.
void CopySetting(const TGallerySettings& from, TGallerySettings& to, const SettingName& s) {
    switch (s.kind) {
        case SettingKind::Flag:
            to.*s.flag = from.*s.flag;
            return;
        case SettingKind::Choice:
            to.*s.choice = from.*s.choice;
            return;
        case SettingKind::Number:
            to.*s.number = from.*s.number;
            return;
        case SettingKind::Text:
            to.*s.text = from.*s.text;
            return;
    }
}

// Reads the default from a freshly made record, so defaults live in TGallerySettings alone and
// need no column in the table. The temporary record may go at once, as the text is returned by
// value.
std::string DefaultSettingValue(const SettingName& s) { return SettingValue(TGallerySettings{}, s); }

}  // namespace vellumar
