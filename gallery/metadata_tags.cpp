/*
 * Turns a picture's metadata record into the short texts its tags show, and decides whether a run
 * needs that record at all. Each formatter is a function of its arguments alone and gives an empty
 * string where a needed value is missing, so a caller can leave the value out. ApplySidecar is the
 * one function here that changes a record, so it has to run before the title or caption is taken
 * from it. The RunNeeds functions search the templates for the tags, stopping at the first hit.
 * The texts are returned without HTML escaping.
 */
#include "gallery/metadata_tags.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/file_io.h"
#include "base/text.h"
#include "base/text_file.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// Indexed with month - 1, so a month passed to FormatTakenTime has to lie in 1 to 12.
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
// Starts with Sunday because c_encoding() counts Sunday as 0.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Pads on the left and never shortens: 7 at width 3 gives "007", while 2024 at width 2 stays
// "2024".
std::string Padded(int value, int width, char pad = '0') {
    std::string text = std::to_string(value);
    while (static_cast<int>(text.size()) < width) text.insert(text.begin(), pad);
    return text;
}

// The sign is taken first and the rest worked out on the absolute value, so that hours and minutes
// carry no sign of their own: -330 gives "-05:30" with the colon and "-0530" without.
std::string Offset(int minutes, bool colon) {
    const char sign = minutes < 0 ? '-' : '+';
    const int m = std::abs(minutes);
    return sign + Padded(m / 60, 2) + (colon ? ":" : "") + Padded(m % 60, 2);
}

// A decimal with at most one digit after the point, without a trailing ".0".
std::string OneDecimal(double value) {
    // Rounding to whole tenths first lets the carry reach the integer part: 7.96 becomes 80 tenths
    // and prints as "8", 5.6 becomes 56 and prints as "5.6".
    const long tenths = std::lround(value * 10);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

// Both sides are cast before dividing, as 1/250 in integers would be 0. The callers rule out a
// zero denominator first.
double ValueOf(const Fraction& f) {
    return static_cast<double>(f.numerator) / static_cast<double>(f.denominator);
}

// The tags of this file, lower case as the tag search takes them.
constexpr std::array<const char*, 14> kMetadataTags = {
    "<datetaken>",   "<camera>",     "<lens>",     "<exposure>", "<shutter>", "<aperture>", "<iso>",
    "<focallength>", "<piccaption>", "<pictitle>", "<keywords>", "<rating>",  "<gps>",      "<gpslink>"};

// Only the text is lowered, so the tags passed in must be lower case already or they would never
// match.
bool HoldsAny(const std::string& text, const char* const* tags, size_t count) {
    const std::string lower = ToLowerAscii(text);
    for (size_t i = 0; i < count; ++i)
        if (lower.find(tags[i]) != std::string::npos) return true;
    return false;
}

// Every template the tags are expanded in, and with link pages on the texts
// of their header and footer files.
template <typename Test>
bool AnyTemplate(const TGallerySettings& s, Test test) {
    for (const std::string* t :
         {&s.PictureEdit, &s.TextBoxEdit, &s.PicEmptyEdit, &s.TextEmptyEdit, &s.PicRezEdit, &s.PicSizeEdit,
          &s.PicInfoEdit, &s.BlockStart, &s.BlockSep, &s.BlockEnd, &s.HTMLImageLinkEdit})
        if (test(*t)) return true;
    if (!s.LinkToHTML) return false;
    for (const std::string* path : {&s.HTMLFileHeader, &s.HTMLFileFooter}) {
        // An unnamed or unopenable file is skipped rather than ending the search, since the other
        // one may still hold a tag.
        if (path->empty()) continue;
        TextLineReader reader;
        if (reader.Open(*path) != 0) continue;
        std::string line;
        try {
            // The test sees one line at a time, just as the link pages expand these files line by
            // line.
            while (reader.ReadLine(line))
                if (test(line)) return true;
        } catch (const std::exception&) {
            // A file that cannot be read adds nothing to the pages either.
        }
    }
    return false;
}

}  // namespace

// Expands % codes in the manner of strftime, but with the fixed English names above, so the result
// does not depend on the locale.
std::string FormatTakenTime(const TakenTime& t, const std::string& pattern) {
    using namespace std::chrono;
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A single % at the very end has no code after it and is copied as it stands.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out.push_back(pattern[i]);
            continue;
        }
        const char c = pattern[++i];
        const year_month_day date{year(t.year), month(static_cast<unsigned>(t.month)),
                                  day(static_cast<unsigned>(t.day))};
        // Kept as a lambda so that the weekday is worked out only for the codes that show it.
        const auto weekday = [&] { return std::chrono::weekday(sys_days(date)).c_encoding(); };
        switch (c) {
            case 'Y':
                out += Padded(t.year, 4);
                break;
            case 'y':
                out += Padded(t.year % 100, 2);
                break;
            case 'm':
                out += Padded(t.month, 2);
                break;
            case 'd':
                out += Padded(t.day, 2);
                break;
            case 'e':
                out += Padded(t.day, 2, ' ');
                break;
            case 'H':
                out += Padded(t.hour, 2);
                break;
            case 'I':
                // On the 12-hour clock both 0 and 12 show as 12; 13 shows as 01.
                out += Padded(t.hour % 12 == 0 ? 12 : t.hour % 12, 2);
                break;
            case 'M':
                out += Padded(t.minute, 2);
                break;
            case 'S':
                out += Padded(t.second, 2);
                break;
            case 'p':
                out += t.hour < 12 ? "AM" : "PM";
                break;
            case 'B':
                out += kMonths[static_cast<size_t>(t.month - 1)];
                break;
            case 'b':
                out += std::string_view(kMonths[static_cast<size_t>(t.month - 1)]).substr(0, 3);
                break;
            case 'A':
                out += kWeekdays[weekday()];
                break;
            case 'a':
                out += std::string_view(kWeekdays[weekday()]).substr(0, 3);
                break;
            case 'j':
                // Days since 1 January plus one, so 1 February is 31 + 1 and gives "032". Going
                // through sys_days takes care of leap years.
                out += Padded(static_cast<int>((sys_days(date) - sys_days(year(t.year) / 1 / 1)).count()) + 1,
                              3);
                break;
            case 'z':
                // A time without a known offset adds nothing here, rather than claiming +0000.
                if (t.offsetMinutes) out += Offset(*t.offsetMinutes, false);
                break;
            case 'Z':
                if (t.offsetMinutes) out += Offset(*t.offsetMinutes, true);
                break;
            case '%':
                out.push_back('%');
                break;
            default:
                // An unknown code stays in the text with its %, so %Q comes out as "%Q".
                out.push_back('%');
                out.push_back(c);
        }
    }
    return out;
}

// Avoids naming the maker twice. The first word of the make is compared too, because the make is
// often a longer company name: "Acme Corp" with "ACME X1" gives "ACME X1", with "X1" it gives
// "Acme Corp X1".
std::string CameraText(const std::string& make, const std::string& model) {
    if (make.empty()) return model;
    if (model.empty()) return make;
    const std::string lowerModel = ToLowerAscii(model);
    const std::string lowerMake = ToLowerAscii(make);
    const std::string firstWord = lowerMake.substr(0, lowerMake.find(' '));
    if (lowerModel.starts_with(lowerMake) || lowerModel.starts_with(firstWord)) return model;
    return make + " " + model;
}

std::string ShutterText(const Fraction& seconds) {
    if (seconds.denominator == 0 || seconds.numerator == 0) return {};
    const double t = ValueOf(seconds);
    if (t >= 1) return OneDecimal(t) + " s";
    // For 10/300 the inverse is 30, giving "1/30 s". For 0.3 it is 3.33, more than one percent
    // away from 3, so the decimal form below is used.
    const double inverse = 1 / t;
    const double whole = std::round(inverse);
    // Camera speeds below a quarter second are shown as fractions; slower
    // ones only when they are one (1/2 s), otherwise as decimals (0.3 s).
    if (t < 0.25 || std::abs(inverse - whole) < 0.01 * inverse)
        return "1/" + std::to_string(static_cast<long long>(whole)) + " s";
    return OneDecimal(t) + " s";
}

std::string ApertureText(const Fraction& f) {
    if (f.denominator == 0 || f.numerator == 0) return {};
    return "f/" + OneDecimal(ValueOf(f));
}

std::string IsoText(int64_t iso) { return iso > 0 ? "ISO " + std::to_string(iso) : std::string(); }

std::string FocalLengthText(const Fraction& mm) {
    if (mm.denominator == 0 || mm.numerator == 0) return {};
    return OneDecimal(ValueOf(mm)) + " mm";
}

// Joins the parts that are present with a middle dot (the UTF-8 bytes C2 B7), as in "1/250 s · f/8
// · ISO 100 · 50 mm". A missing part takes its separator with it.
std::string ExposureText(const PictureMetadata& m) {
    std::string out;
    for (const std::string& part : {ShutterText(m.exposureTime), ApertureText(m.fNumber), IsoText(m.iso),
                                    FocalLengthText(m.focalLength)}) {
        if (part.empty()) continue;
        if (!out.empty()) out += " \xc2\xb7 ";
        out += part;
    }
    return out;
}

std::string KeywordsText(const PictureMetadata& m) {
    std::string out;
    for (const std::string& word : m.keywords) out += (out.empty() ? "" : ", ") + word;
    return out;
}

std::string RatingText(const PictureMetadata& m) {
    return m.rating ? std::to_string(*m.rating) : std::string();
}

// Needs both coordinates; a present zero is a valid position, since the test is for presence and
// not for value.
std::string GpsText(const PictureMetadata& m) {
    if (!m.latitude || !m.longitude) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.6f, %.6f", *m.latitude, *m.longitude);
    return text;
}

// The mlat and mlon values place the marker, and the part after # sets zoom 15 and centres the map
// on the same point.
std::string GpsMapLink(const PictureMetadata& m) {
    if (!m.latitude || !m.longitude) return {};
    char text[160];
    std::snprintf(text, sizeof text, "https://www.openstreetmap.org/?mlat=%.6f&mlon=%.6f#map=15/%.6f/%.6f",
                  *m.latitude, *m.longitude, *m.latitude, *m.longitude);
    return text;
}

// Expects a bare file name. Only the last extension is replaced, so "a.b.jpg" gives "a.b.txt"; a
// name whose only dot comes first keeps it all, ".jpg" giving ".jpg.txt". Pictures differing only
// in extension share one sidecar.
std::string SidecarName(const std::string& pictureName) {
    const size_t dot = pictureName.rfind('.');
    return (dot == std::string::npos || dot == 0 ? pictureName : pictureName.substr(0, dot)) + ".txt";
}

// The sidecar's first line becomes the title and everything after it the caption, each replacing
// the record's own value only when it is not empty. A sidecar that cannot be read leaves the
// record as it was.
void ApplySidecar(const std::string& dir, const std::string& pictureName, PictureMetadata& record) {
    constexpr size_t kMaxBytes = 64 * 1024;
    std::string bytes(kMaxBytes, '\0');
    size_t size = 0;
    if (ReadFileHead(dir + SidecarName(pictureName), reinterpret_cast<uint8_t*>(bytes.data()), kMaxBytes,
                     size) != FileRead::Read)
        return;
    bytes.resize(size);
    // The cut comes before the split into lines, so nothing from the first 0x1A byte on can reach
    // the title or caption.
    if (const size_t end = bytes.find('\x1a'); end != std::string::npos) bytes.resize(end);
    std::string_view text(bytes);
    // The byte order mark would otherwise stand at the front of the title.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    const size_t lineEnd = text.find_first_of("\r\n");
    const std::string title = CleanMetadataText(text.substr(0, lineEnd));
    const std::string caption =
        lineEnd == std::string_view::npos ? std::string() : CleanMetadataText(text.substr(lineEnd));
    if (!title.empty()) record.title = title;
    if (!caption.empty()) record.caption = caption;
}

bool RunNeedsMetadata(const TGallerySettings& settings) {
    // Sorting by date taken needs the record even when no template shows any of it.
    if (settings.SortOrder == SortByDateTaken) return true;
    return AnyTemplate(settings, [](const std::string& t) {
        return HoldsAny(t, kMetadataTags.data(), kMetadataTags.size());
    });
}

bool RunNeedsSidecars(const TGallerySettings& settings) {
    // Just these two tags, because a sidecar changes nothing but the title and the caption.
    static constexpr std::array<const char*, 2> kWords = {"<piccaption>", "<pictitle>"};
    return AnyTemplate(settings,
                       [](const std::string& t) { return HoldsAny(t, kWords.data(), kWords.size()); });
}

}  // namespace vellumar
