#include "gallery/tags.h"

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "gallery/metadata_tags.h"
#include "gallery/picture_names.h"
#include "gallery/url_text.h"
#include "model/settings.h"

namespace vellumar {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the lower-case form of text holds tag (lower case) at or after from.
// Lower-casing keeps every byte in its place, so the position is the same in text.
size_t FindTag(std::string_view text, std::string_view tag, size_t from) {
    if (tag.empty() || text.size() < tag.size()) return std::string::npos;
    const size_t last = text.size() - tag.size();
    for (size_t i = from; i <= last; ++i) {
        if (LowerAscii(text[i]) != tag[0]) continue;
        size_t j = 1;
        while (j < tag.size() && LowerAscii(text[i + j]) == tag[j]) ++j;
        if (j == tag.size()) return i;
    }
    return std::string::npos;
}

// The name the text box shows keeps a "#" from being taken for the start of
// something else, as it always has.
std::string EscapeHash(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '#')
            out += "%23";
        else
            out.push_back(c);
    }
    return out;
}

// The values of one expansion, formed once and shared with the nested
// expansions of the block templates.
struct TagValues {
    const TagContext& ctx;
    std::string picName;      // <PicName>
    std::string displayLink;  // <DisplayLink>
    std::string picLink;      // <PicLink>
    std::string pageLink;     // <PageLink>
    std::string thumbName;    // <ThumbName>
};

TagValues MakeValues(const TagContext& ctx) {
    const TGallerySettings& s = ctx.settings;
    // Links and file names come from the name as listed: file names are
    // case-sensitive, so a case-changed name would link to nothing.
    const std::string listed =
        ctx.picture.ShownFile.empty() ? UrlSegment(ctx.picture.Name) : UrlPath(ctx.picture.ShownFile);
    const std::string dirPrefix = s.ThumbDir.empty() ? std::string() : UrlPath(s.ThumbDir) + "/";
    const std::string upPrefix = s.ThumbDir.empty() ? std::string() : std::string("../");

    TagValues v{ctx, {}, {}, {}, {}, {}};
    v.picName = EscapeHtml(EscapeHash(ctx.pictureName));
    v.displayLink = EscapeHtml(s.LinkToHTML ? dirPrefix + UrlSegment(LinkFileName(ctx.picture)) : listed);
    v.picLink = EscapeHtml(s.LinkToHTML ? upPrefix + listed : listed);
    v.pageLink = EscapeHtml(upPrefix + UrlSegment(ctx.pageFileName));
    v.thumbName = EscapeHtml(dirPrefix + UrlSegment(ThumbFileName(ctx.picture)));
    return v;
}

// What a link page shows of a video: the browser's player when it plays the
// video (the poster is the thumbnail, beside the link page), else the poster
// and a link that downloads the file.
std::string VideoPlayer(const TagValues& v) {
    const PictureEntry& p = v.ctx.picture;
    const std::string poster = EscapeHtml(UrlSegment(ThumbFileName(p)));
    const std::string size = " width=\"" + std::to_string(p.PictureWidth) + "\" height=\"" +
                             std::to_string(p.PictureHeight) + "\"";
    const std::string download = "<a href=\"" + v.picLink + "\" download>" + v.picName + "</a>";
    if (p.VideoPlayable)
        return "<video controls preload=\"metadata\" src=\"" + v.picLink + "\" poster=\"" + poster + "\"" +
               size + ">" + download + "</video>";
    return "<a href=\"" + v.picLink + "\" download><img src=\"" + poster + "\" alt=\"" + v.picName + "\"" +
           "></a><br>" + download;
}

// The metadata tags, each value formed only when its tag is there and
// escaped as names are: a caption may hold anything. The escaped values hold
// no "<", so no tag replaced after them can be found inside them.
std::string ExpandMetadataTags(std::string text, const TagContext& ctx) {
    if (text.find('<') == std::string::npos) return text;
    const PictureMetadata& m = ctx.picture.Metadata;
    const TGallerySettings& s = ctx.settings;
    const auto replace = [&](const char* tag, auto value) {
        if (FindTag(text, tag, 0) != std::string::npos)
            text = ReplaceEveryTag(text, tag, EscapeHtml(value()));
    };
    replace("<datetaken>", [&] { return m.taken ? FormatTakenTime(*m.taken, s.DateFormat) : std::string(); });
    replace("<camera>", [&] { return CameraText(m.make, m.model); });
    replace("<lens>", [&] { return m.lens; });
    replace("<exposure>", [&] { return ExposureText(m); });
    replace("<shutter>", [&] { return ShutterText(m.exposureTime); });
    replace("<aperture>", [&] { return ApertureText(m.fNumber); });
    replace("<iso>", [&] { return IsoText(m.iso); });
    replace("<focallength>", [&] { return FocalLengthText(m.focalLength); });
    replace("<piccaption>", [&] { return m.caption; });
    replace("<pictitle>", [&] { return m.title; });
    replace("<keywords>", [&] { return KeywordsText(m); });
    replace("<rating>", [&] { return RatingText(m); });
    // The place only when the user asks for it.
    replace("<gpslink>", [&] { return s.ShowGps ? GpsMapLink(m) : std::string(); });
    replace("<gps>", [&] { return s.ShowGps ? GpsText(m) : std::string(); });
    return text;
}

// The link to the RAW file a JPEG is shown for, from its link page.
std::string RawLink(const TagValues& v) {
    const TGallerySettings& s = v.ctx.settings;
    const std::string raw = v.ctx.picture.RawPartner;
    const std::string href = EscapeHtml((s.LinkToHTML && !s.ThumbDir.empty() ? "../" : "") + UrlSegment(raw));
    return "<p class=\"raw-file\">RAW: <a href=\"" + href + "\" download>" + EscapeHtml(EscapeHash(raw)) +
           "</a></p>";
}

std::string ThumbBoxHeight(const TGallerySettings& s) {
    return std::to_string(int64_t{StrToInt(s.ThumbHeight)} + 2);
}

// withInfo: <PicInfoBlock> is expanded too (not inside itself).
std::string Expand(const std::string& templ, bool withBlocks, const TagValues& v, bool withInfo = true) {
    const TagContext& ctx = v.ctx;
    const TGallerySettings& s = ctx.settings;
    const PictureEntry& p = ctx.picture;

    std::string text = templ;
    // The setting is converted only when the tag is there, as a template
    // without it must not fail on a field being edited.
    if (FindTag(text, "<thumbboxheight>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<thumbboxheight>", ThumbBoxHeight(s));
    text = ReplaceEveryTag(text, "<thumbboxwidth>", s.ThumbWidth);
    text = ReplaceEveryTag(text, "<thumbheight>", std::to_string(p.ThumbnailHeight));
    text = ReplaceEveryTag(text, "<thumbwidth>", std::to_string(p.ThumbnailWidth));
    text = ReplaceEveryTag(text, "<picheight>", std::to_string(p.PictureHeight));
    text = ReplaceEveryTag(text, "<picwidth>", std::to_string(p.PictureWidth));
    text = ReplaceEveryTag(text, "<picname>", v.picName);
    text = ReplaceEveryTag(text, "<textboxheight>", s.TextBoxHeight);
    text = ReplaceEveryTag(text, "<fontsize>", s.TextFontSize);
    text = ReplaceEveryTag(text, "<picsize>", p.SizeText);
    text = ReplaceEveryTag(text, "<displaylink>", v.displayLink);
    text = ReplaceEveryTag(text, "<piclink>", v.picLink);
    text = ReplaceEveryTag(text, "<pagelink>", v.pageLink);
    text = ReplaceEveryTag(text, "<thumbname>", v.thumbName);
    // The thumbnail's box, so that the page lays out before it loads, and
    // how it loads: the first row at once, the others as they come near.
    if (FindTag(text, "<thumbsize>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<thumbsize>",
                               "width=\"" + std::to_string(p.ThumbnailWidth) + "\" height=\"" +
                                   std::to_string(p.ThumbnailHeight) + "\"");
    if (FindTag(text, "<thumbloading>", 0) != std::string::npos)
        text = ReplaceEveryTag(
            text, "<thumbloading>",
            ctx.row == 0 ? "loading=\"eager\" decoding=\"async\"" : "loading=\"lazy\" decoding=\"async\"");
    // Videos' tags; a picture's are empty.
    if (FindTag(text, "<duration>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<duration>", p.Video ? DurationText(p.VideoDurationMs) : "");
    if (FindTag(text, "<videosize>", 0) != std::string::npos)
        text = ReplaceEveryTag(
            text, "<videosize>",
            p.Video ? std::to_string(p.PictureWidth) + "x" + std::to_string(p.PictureHeight) : "");
    if (FindTag(text, "<videobadge>", 0) != std::string::npos)
        text = ReplaceEveryTag(
            text, "<videobadge>",
            p.Video ? "<span class=\"video-badge\" role=\"img\" aria-label=\"video\"></span>" : "");
    if (FindTag(text, "<rawlink>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<rawlink>", p.RawPartner.empty() ? std::string() : RawLink(v));
    if (FindTag(text, "<videoplayer>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<videoplayer>", p.Video ? VideoPlayer(v) : "");
    text = ExpandMetadataTags(text, ctx);
    if (!withBlocks) return text;

    // Each block is expanded once: every occurrence gets the same text. The
    // info block may hold the other two.
    if (withInfo && FindTag(text, "<picinfoblock>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<picinfoblock>", Expand(s.PicInfoEdit, true, v, false));
    if (FindTag(text, "<picrezblock>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<picrezblock>", s.IncludeRes ? Expand(s.PicRezEdit, false, v) : "");
    if (FindTag(text, "<picsizeblock>", 0) != std::string::npos)
        text = ReplaceEveryTag(text, "<picsizeblock>", s.IncludeSize ? Expand(s.PicSizeEdit, false, v) : "");
    return text;
}

}  // namespace

std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string ReplaceTag(const std::string& text, const std::string& tag, const std::string& value) {
    const size_t at = FindTag(text, tag, 0);
    if (at == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() - tag.size() + value.size());
    out.append(text, 0, at);
    out += value;
    out.append(text, at + tag.size(), std::string::npos);
    return out;
}

std::string ReplaceEveryTag(const std::string& text, const std::string& tag, const std::string& value) {
    size_t at = FindTag(text, tag, 0);
    if (at == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + value.size());
    size_t done = 0;
    while (at != std::string::npos) {
        out.append(text, done, at - done);
        out += value;
        done = at + tag.size();
        at = FindTag(text, tag, done);
    }
    out.append(text, done, std::string::npos);
    return out;
}

std::string ExpandTags(const std::string& templ, bool withBlocks, const TagContext& ctx) {
    return Expand(templ, withBlocks, MakeValues(ctx));
}

std::string DurationText(int64_t milliseconds) {
    if (milliseconds < 0) return std::string();
    const int64_t seconds = milliseconds / 1000;
    const int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string ApplyTextBoxCase(const TGallerySettings& settings, const std::string& name) {
    switch (settings.TextBoxCase) {
        case CaseLower:
            return ToLowerAscii(name);
        case CaseUpper:
            return ToUpperAscii(name);
        case CaseCapitalFirst: {
            std::string out = ToLowerAscii(name);
            if (!out.empty()) out[0] = ToUpperAscii(out.substr(0, 1))[0];
            return out;
        }
        default:
            return name;
    }
}

}  // namespace vellumar
