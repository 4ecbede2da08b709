// model/ (library vellumar_model) is what a run is about, without any window:
// the settings record with its limits, filters and clamps (this header), the
// plan a run is built from them (run_plan.h), the program version, run state
// and status logic, the log (every log line is
// formed in log.h), where the settings live, the pass observer, and the small
// interfaces through which the core reaches the windows (StatusView,
// MessageBoxes, FileChooser, RunWindow) together with RunContext. It
// includes base/ and imaging/ (for the scale-quality list).
//
// TGallerySettings: every user choice of Vellumar, as the three windows edit it
// and the configuration file stores it. Numeric settings are held as the text
// of their field, exactly as typed; choices as a zero-based item index (-1: no
// item selected); flags as bool.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/scale_quality.h"

namespace vellumar {

// Built-in template texts of the Advanced HTML Options dialog.
namespace defaults {
inline constexpr const char* PictureEdit =
    "<TD ALIGN=Center VALIGN=Top Height=<ThumbBoxHeight> Width=<ThumbBoxWidth>><A HREF=\"<DisplayLink>\">"
    "<IMG Border=0 Height=<ThumbHeight> Width=<ThumbWidth> SRC=\"<ThumbName>\"></A></TD>";
inline constexpr const char* TextBoxEdit =
    "<TD ALIGN=Center VALIGN=Top Height=<TextBoxHeight> Width=<ThumbBoxWidth>><FONT Size=<FontSize>>"
    "<PicName><PicSizeBlock><PicRezBlock></FONT></TD>";
inline constexpr const char* PicEmptyEdit = "<TD Height=<ThumbBoxHeight> Width=<ThumbBoxWidth>>&nbsp</TD>";
inline constexpr const char* TextEmptyEdit =
    "<TD Height=<TextBoxHeight> Width=<ThumbBoxWidth>><FONT Size=<FontSize>>&nbsp</FONT></TD>";
inline constexpr const char* PicRezEdit = "<BR><PicWidth>x<PicHeight>";
inline constexpr const char* PicSizeEdit = "<BR><PicSize>";
inline constexpr const char* BlockStart = "<TR>";
inline constexpr const char* BlockSep = "</TR><TR>";
inline constexpr const char* BlockEnd = "</TR>";
inline constexpr const char* HTMLImageLinkEdit =
    "<IMG WIDTH=<PicWidth> HEIGHT=<PicHeight> ALT=\"<PicWidth>x<PicHeight>\" SRC=\"<PicLink>\">";
inline constexpr const char* HTMLBaseName = "page";
// The album indexes' cell of a sub-album, and their link to a directory's own pictures.
inline constexpr const char* AlbumCellEdit =
    "<TD ALIGN=Center VALIGN=Top Width=<ThumbBoxWidth>><A HREF=\"<AlbumLink>\">"
    "<IMG Border=0 SRC=\"<CoverThumb>\" ALT=\"<AlbumName>\"></A><BR><AlbumName><BR><AlbumCount></TD>";
inline constexpr const char* AlbumPicturesEdit = "<P><A HREF=\"<PicturesLink>\"><OwnCount> pictures</A></P>";
inline constexpr const char* HTMLDigits = "5";
}  // namespace defaults

// Item lists of the drop-downs, in index order.
inline constexpr std::array<const char*, 5> kSQualityItems = {
    "Average (integer)", "Average (float)", "Good (integer)", "Good (float)", "Best (float)"};
inline constexpr std::array<const char*, 4> kTextBoxCaseItems = {"Unchanged", "Lowercase", "Uppercase",
                                                                 "Capital first"};
inline constexpr std::array<const char*, 4> kSEQualityItems = {"a", "b", "c", "d"};
inline constexpr std::array<const char*, 3> kDecodeScaleItems = {"auto", "exact", "fast"};

// The order of a run's pictures (SortOrder).
enum SortOrderIndex : int32_t {
    SortByName = 0,       // name order (gallery/picture_index.h)
    SortByDateTaken = 1,  // the date taken; pictures without one after the dated ones, by name
    SortByModified = 2,   // the file's modification time, ties by name
};
inline constexpr std::array<const char*, 3> kSortOrderItems = {"Name", "Date taken", "File modified"};

// Text box case indexes (TextBoxCase).
enum TextBoxCaseIndex : int32_t {
    CaseUnchanged = 0,
    CaseLower = 1,
    CaseUpper = 2,
    CaseCapitalFirst = 3,
};

// What a site carries of each original picture file (Originals).
enum OriginalsMode : int32_t {
    OriginalsNone = 0,
    OriginalsCopy = 1,
    OriginalsHardlink = 2,
    OriginalsSymlink = 3,
};
inline constexpr std::array<const char*, 4> kOriginalsItems = {"none", "copy", "hardlink", "symlink"};

struct TGallerySettings {
    // Main window.
    std::string HeadFile;
    std::string FootFile;
    std::string DirFile;
    std::string PicDir;
    std::string ThumbWidth = "100";
    std::string ThumbHeight = "75";
    std::string TextBoxHeight = "16";
    std::string TextFontSize = "1";
    std::string ThumbLine = "5";
    std::string RowsPerPage = "10";
    std::string JQuality = "80";
    int32_t SQuality = GoodFloat;
    int32_t TextBoxCase = CaseCapitalFirst;
    bool IncludeRes = true;
    bool IncludeSize = true;
    bool PJPEG = false;
    bool OWriteExisting = false;
    bool InsertPage = true;
    bool UseDirList = false;
    bool MoveBroken = true;
    bool LinkToHTML = false;

    // Advanced HTML Options dialog.
    std::string PictureEdit = defaults::PictureEdit;
    std::string TextBoxEdit = defaults::TextBoxEdit;
    std::string PicEmptyEdit = defaults::PicEmptyEdit;
    std::string TextEmptyEdit = defaults::TextEmptyEdit;
    std::string PicRezEdit = defaults::PicRezEdit;
    std::string PicSizeEdit = defaults::PicSizeEdit;
    std::string BlockStart = defaults::BlockStart;
    std::string BlockSep = defaults::BlockSep;
    std::string BlockEnd = defaults::BlockEnd;
    std::string HTMLImageLinkEdit = defaults::HTMLImageLinkEdit;
    std::string HTMLBaseName = defaults::HTMLBaseName;
    std::string HTMLDigits = defaults::HTMLDigits;
    std::string ThumbDir;
    std::string HTMLFileHeader;
    std::string HTMLFileFooter;

    // External Encoder Options dialog.
    bool ExtEnabled = false;
    bool SaveBrokenThumbs = false;
    bool VisConv = false;
    int32_t SEQuality = 2;
    std::string JEQuality = "32";
    std::string BrokenThumbSize = "250";

    // Kept in the configuration file's settings block (config_file.h), never
    // in its 4268-byte layout. Each is a row of the settings schema
    // (setting_names.h).
    // How pictures are decoded for their thumbnails: 1 exact (at full size,
    // the bytes every earlier version wrote), 2 fast (reduced on the way to
    // twice the outputs' sizes; imaging/decode_scale.h), 0 auto: exact in
    // place, fast in site mode.
    int32_t DecodeScale = 0;
    std::string Theme;  // the theme last applied, as --theme names it; empty: none
    // The page beside index pages that link to each other that a visitor
    // opens first: a copy of the first page ("" for none).
    std::string EntryPage = "index.html";
    // Picture trees (gallery/album_tree.h, gallery/album_index.h): every
    // directory under a picture directory is an album of one gallery, and
    // each directory with sub-albums gets an album index.
    bool Recursive = false;
    // A RAW file beside a JPEG of the same name (IMG_1.CR2 and IMG_1.JPG) is
    // shown once, as the JPEG, whose link page links the RAW.
    bool PairRawWithJpeg = true;
    std::string AlbumHeadFile;  // the album indexes' header file; empty: the built-in one
    std::string AlbumFootFile;  // their footer file; empty: the built-in one
    std::string AlbumCellEdit = defaults::AlbumCellEdit;
    std::string AlbumPicturesEdit = defaults::AlbumPicturesEdit;
    // What pictures say about themselves (gallery/metadata_tags.h).
    std::string DateFormat = "%Y-%m-%d %H:%M";  // <DateTaken>, strftime-like
    // <PicInfoBlock>: a picture's own words and facts (and the size and
    // resolution blocks) in one template; empty, the tag gives nothing.
    std::string PicInfoEdit;
    int32_t SortOrder = SortByName;  // the order of a run's new pictures
    bool SortReverse = false;
    bool ShowGps = false;  // <GPS> and <GPSLink> give the place the picture was taken

    // Entries of a settings block that name no setting of this program (a
    // newer program's), kept in file order so that a save writes them back.
    std::vector<std::pair<std::string, std::string>> OtherBlockEntries;

    // Site mode: with SiteDir set, each picture directory's gallery goes
    // into a directory of its own under SiteDir and the picture directories
    // are only read. Not part of the configuration file's fixed layout.
    std::string SiteDir;
    std::string LargeSize = "2048";     // the web-size copies' bound: "W" (both sides) or "WxH"
    int32_t LargeQuality = 85;          // their JPEG quality, 1 to 100
    int32_t Originals = OriginalsNone;  // what the site carries of each original file
    bool VerifyContent = false;         // a re-run also compares each picture's content hash

    bool operator==(const TGallerySettings&) const = default;
};

// Typing limits (maximum length in bytes) of the text fields.
namespace limits {
inline constexpr size_t Path = 255;  // HeadFile, FootFile, DirFile, PicDir, templates, HTMLFile*
inline constexpr size_t Template = 255;
inline constexpr size_t Name = 50;  // HTMLBaseName, ThumbDir
inline constexpr size_t ThumbWidth = 3;
inline constexpr size_t ThumbHeight = 3;
inline constexpr size_t TextBoxHeight = 2;
inline constexpr size_t TextFontSize = 1;
inline constexpr size_t ThumbLine = 2;
inline constexpr size_t RowsPerPage = 4;
inline constexpr size_t JQuality = 3;
inline constexpr size_t HTMLDigits = 2;
inline constexpr size_t JEQuality = 3;
inline constexpr size_t BrokenThumbSize = 4;
}  // namespace limits

// Character filters: true when a typed character reaches the field.
bool ThumbWidthKeyPress(char c);       // the seven numeric fields of the main window
bool HTMLDigitsKeyPress(char c);       // HTMLDigits
bool BrokenThumbSizeKeyPress(char c);  // BrokenThumbSize, JEQuality
bool HTMLBaseNameKeyPress(char c);     // HTMLBaseName, ThumbDir

// A lower bound applied when a numeric field is left (and at the start of a run).
struct NumericClamp {
    const char* name;                      // the setting's name, e.g. "ThumbWidth"
    std::string TGallerySettings::*field;  // the text it clamps
    int32_t minimum;
    const char* replacement;  // the text put in when the value is below minimum
};

// The seven clamps of the main window, in the order a run applies them.
extern const std::array<NumericClamp, 7> kRunClamps;
// The lower bound that the Options dialog's OK button applies.
extern const NumericClamp kBrokenThumbSizeClamp;

// Converts text; below the minimum it becomes the replacement text, otherwise it
// stays unchanged. Throws ConversionError (the text is left as it was).
void ApplyClamp(std::string& text, int32_t minimum, const char* replacement);
void ApplyClamp(TGallerySettings& settings, const NumericClamp& clamp);

// Every setting by its name (the name of its TGallerySettings member), with
// what a window needs to edit it. The windows bind their controls to settings
// through these, by name. They are views of the settings schema
// (setting_names.h), by kind.
struct TextSettingRule {
    const char* name;
    std::string TGallerySettings::*member;
    size_t limit;          // typing limit in bytes
    bool (*filter)(char);  // character filter (nullptr: every character)
};
struct ChoiceSettingRule {
    const char* name;
    int32_t TGallerySettings::*member;
    int32_t items;  // valid indexes are 0 to items - 1
};
struct FlagSettingRule {
    const char* name;
    bool TGallerySettings::*member;
};

// Every rule of each kind, in the order of the schema.
std::span<const TextSettingRule> TextSettingRules();
std::span<const ChoiceSettingRule> ChoiceSettingRules();
std::span<const FlagSettingRule> FlagSettingRules();

// True when value is one the setting's field could hold had it been typed:
// no longer than the typing limit, every byte passing the character filter,
// and no NUL byte (which would cut a name short where the system reads it).
bool TextSettingAccepts(const TextSettingRule& rule, const std::string& value);

// nullptr for a name that is no setting of the kind.
const TextSettingRule* FindTextSetting(std::string_view name);
const ChoiceSettingRule* FindChoiceSetting(std::string_view name);
const FlagSettingRule* FindFlagSetting(std::string_view name);
// The lower bound of a numeric setting (one of kRunClamps, or
// kBrokenThumbSizeClamp); nullptr for a setting without one.
const NumericClamp* FindClamp(std::string_view name);

}  // namespace vellumar
