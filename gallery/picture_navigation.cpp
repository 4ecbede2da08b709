/*
 * Builds the previous, next and index links of link pages, and the hidden line in which an index
 * page keeps its last picture's link page. LinkTargetOf turns a picture into a target, and
 * ExpandPictureTags puts the links to such targets into a template's text. RenavigateNextLink
 * later swaps what stands between the markers that Marked wrote, so both must spell them alike.
 * LastLinkLine and FindLastLink are a pair too, writing and reading the name as hex digits.
 */
#include "gallery/picture_navigation.h"

#include <array>

#include "base/file_at.h"
#include "gallery/page_navigation.h"
#include "gallery/picture_names.h"
#include "gallery/tags.h"
#include "gallery/url_text.h"
#include "model/settings.h"

namespace vellumar {

namespace {

constexpr std::string_view kLastLinkOpen = "<!--LastLink ";
constexpr std::string_view kLastLinkClose = "-->";

// The markers are written even around an empty link, so a last picture's page still has a place
// for its next link.
std::string Marked(const char* name, const std::string& links) {
    return std::string("<!--") + name + "-->" + links + "<!--/" + name + "-->";
}

std::string PrevLinkHtml(const std::optional<LinkTarget>& prev) {
    if (!prev) return std::string();
    return "<a href=\"" + EscapeHtml(UrlSegment(prev->linkName)) +
           "\" rel=\"prev\" class=\"picture-prev\">Previous picture</a>";
}

// linkName is a bare file name and needs URL encoding here; pictureHref was already encoded by
// LinkTargetOf, so it is only HTML-escaped.
std::string NextLinkHtml(const std::optional<LinkTarget>& next) {
    if (!next) return std::string();
    return "<a href=\"" + EscapeHtml(UrlSegment(next->linkName)) +
           "\" rel=\"next\" class=\"picture-next\" data-picture=\"" + EscapeHtml(next->pictureHref) +
           "\">Next picture</a>";
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes above 127 from giving a negative index. "_" is 95: 95 >> 4 is
    // 5 and 95 & 15 is 15, giving "5f".
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

LinkTarget LinkTargetOf(const TGallerySettings& s, const PictureEntry& picture) {
    // A site's pages show the picture's web-size copy.
    const std::string listed =
        picture.ShownFile.empty() ? UrlSegment(picture.Name) : UrlPath(picture.ShownFile);
    // Link pages lie in ThumbDir when it is set, so "a.jpg" is then reached as "../a.jpg".
    return LinkTarget{LinkFileName(picture), s.ThumbDir.empty() ? listed : "../" + listed};
}

bool UsesPictureTags(std::string_view text) {
    const std::string s(text);
    for (const char* tag : {"<prevlink>", "<nextlink>", "<indexlink>"})
        if (ReplaceTag(s, tag, "") != s) return true;
    return false;
}

std::string ExpandPictureTags(const std::string& text, const PictureNeighbours& around,
                              const std::string& pageLink) {
    std::string out = text;
    // None of the values holds a "<tag>", so nothing put in is expanded again.
    if (ReplaceTag(out, "<prevlink>", "") != out)
        out = ReplaceEveryTag(out, "<prevlink>", Marked("PrevLink", PrevLinkHtml(around.prev)));
    if (ReplaceTag(out, "<nextlink>", "") != out)
        out = ReplaceEveryTag(out, "<nextlink>", Marked("NextLink", NextLinkHtml(around.next)));
    if (ReplaceTag(out, "<indexlink>", "") != out)
        out =
            ReplaceEveryTag(out, "<indexlink>",
                            "<a href=\"" + pageLink + "\" rel=\"up\" class=\"picture-index\">Index page</a>");
    return out;
}

std::string RenavigateNextLink(const std::string& bytes, const std::optional<LinkTarget>& next) {
    return ReplaceBetweenMarkers(bytes, "<!--NextLink-->", "<!--/NextLink-->", NextLinkHtml(next));
}

std::string LastLinkLine(const std::string& linkName) {
    // Hex digits: no name can end the comment early.
    return std::string(kLastLinkOpen) + Hex(linkName) + std::string(kLastLinkClose);
}

std::optional<std::string> FindLastLink(std::string_view page) {
    const size_t at = page.rfind(kLastLinkOpen);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t from = at + kLastLinkOpen.size();
    const size_t end = page.find(kLastLinkClose, from);
    // An even length also keeps page[i + 1] below before the closing mark.
    if (end == std::string_view::npos || (end - from) % 2 != 0 || end == from) return std::nullopt;
    std::string name;
    for (size_t i = from; i < end; i += 2) {
        const int hi = HexDigit(page[i]), lo = HexDigit(page[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        name.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (!IsPlainName(name)) return std::nullopt;
    return name;
}

}  // namespace vellumar
