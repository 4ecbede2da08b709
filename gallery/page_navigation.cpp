/*
 * Builds the links between numbered index pages and puts them into page text, first from tags and
 * later between markers. A listing of the directory, sorted by number, is the series; a page about
 * to be written joins it through WithPage. ExpandPageTags turns the tags of a text into links
 * wrapped in comment markers, and RenavigatePage finds those markers in written bytes and makes
 * the links anew from a newer series. Both take their links from Links, so the two agree. Entry
 * pages are recognised by a fixed last line.
 */
#include "gallery/page_navigation.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/file_at.h"
#include "gallery/tags.h"
#include "gallery/url_text.h"

namespace vellumar {

namespace {

// No file name is longer than this, so more padding can only make a name that
// cannot be created; the cap keeps an absurd digit count from a configuration
// file from asking for gigabytes.
constexpr int kMaxPadding = 256;

// The last line of an entry page, after the first page's own lines.
constexpr std::string_view kEntryMark = "<!-- Entry page: a copy of the first page, written by Vellumar -->";

enum class PageTag { Prev, Next, First, Last, List };

struct PageTagName {
    PageTag tag;
    const char* lower;  // as the template holds it, matched in any case
    // Part of every written page: if it changes, the markers in pages already on disk are no
    // longer found and their links stay as they are.
    const char* name;   // in the markers
};

constexpr std::array<PageTagName, 5> kPageTags = {{
    {PageTag::Prev, "<prevpage>", "PrevPage"},
    {PageTag::Next, "<nextpage>", "NextPage"},
    {PageTag::First, "<firstpage>", "FirstPage"},
    {PageTag::Last, "<lastpage>", "LastPage"},
    {PageTag::List, "<pagelist>", "PageList"},
}};

// HTML escaping comes last because a browser undoes it first, when it reads the attribute, and
// only then takes the value as a URL.
std::string Href(const std::string& name) { return EscapeHtml(UrlSegment(name)); }

// Only the name is escaped; attributes and text go in as given, so callers pass literals or
// digits. Attributes that are not empty must start with a space.
std::string Link(const SeriesPage& page, const char* attributes, const std::string& text) {
    return "<a href=\"" + Href(page.name) + "\"" + attributes + ">" + text + "</a>";
}

// The links of tag for the page at index at of pages.
std::string Links(PageTag tag, const std::vector<SeriesPage>& pages, size_t at) {
    // Needs a non-empty series and at below its size, or the subtraction wraps; both callers
    // return early when IndexOf finds nothing.
    const size_t last = pages.size() - 1;
    switch (tag) {
        case PageTag::Prev:
            return at == 0 ? std::string()
                           : Link(pages[at - 1], " rel=\"prev\" class=\"page-prev\"", "Previous page");
        case PageTag::Next:
            return at == last ? std::string()
                              : Link(pages[at + 1], " rel=\"next\" class=\"page-next\"", "Next page");
        case PageTag::First:
            return at == 0 ? std::string() : Link(pages.front(), " class=\"page-first\"", "First page");
        case PageTag::Last:
            return at == last ? std::string() : Link(pages.back(), " class=\"page-last\"", "Last page");
        case PageTag::List: {
            std::string out;
            for (size_t i = 0; i < pages.size(); ++i) {
                if (i > 0) out += ' ';
                const std::string number = std::to_string(pages[i].number);
                out += Link(pages[i], i == at ? " aria-current=\"page\"" : "", number);
            }
            return out;
        }
    }
    return std::string();
}

// The position in pages, not the page number; pages.size() when no page has the number, which is
// also the answer for an empty series.
size_t IndexOf(const std::vector<SeriesPage>& pages, int current) {
    const auto it = std::find_if(pages.begin(), pages.end(),
                                 [current](const SeriesPage& p) { return p.number == current; });
    return static_cast<size_t>(it - pages.begin());
}

std::string OpenMarker(const PageTagName& t) { return std::string("<!--") + t.name + "-->"; }
std::string CloseMarker(const PageTagName& t) { return std::string("<!--/") + t.name + "-->"; }

}  // namespace

// Digits is a minimum width: with 3, number 7 gives 007 and 1234 stays whole. Zero or a negative
// value adds no padding.
std::string SeriesPageName(const std::string& base, int n, int digits) {
    std::string number = std::to_string(n);
    const int pad = std::min(digits, kMaxPadding) - static_cast<int>(number.size());
    if (pad > 0) number.insert(0, static_cast<size_t>(pad), '0');
    return base + number + ".html";
}

std::vector<SeriesPage> ListSeriesPages(int dirFd, const std::string& base, int digits) {
    std::vector<SeriesPage> pages;
    // A descriptor of its own, since closedir closes the one given to fdopendir; dirFd stays open
    // for the caller and for StatAt below.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return pages;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return pages;
    }
    constexpr std::string_view kHtml = ".html";
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.size() <= base.size() + kHtml.size() || name.substr(0, base.size()) != base ||
            name.substr(name.size() - kHtml.size()) != kHtml)
            continue;
        const std::string_view digitsText =
            name.substr(base.size(), name.size() - base.size() - kHtml.size());
        // Nine digits are at most 999999999, which fits an int, so atoi cannot overflow.
        if (digitsText.size() > 9 ||
            !std::all_of(digitsText.begin(), digitsText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int n = std::atoi(std::string(digitsText).c_str());
        // One name per number: the one the program gives it.
        if (n < 1 || SeriesPageName(base, n, digits) != name) continue;
        struct stat st;
        if (StatAt(dirFd, std::string(name), st) != 0 || !S_ISREG(st.st_mode)) continue;
        pages.push_back(SeriesPage{n, std::string(name)});
    }
    ::closedir(dir);
    // readdir promises no order, while WithPage's binary search and the previous and next links
    // depend on ascending numbers.
    std::sort(pages.begin(), pages.end(),
              [](const SeriesPage& a, const SeriesPage& b) { return a.number < b.number; });
    return pages;
}

// Pages must be sorted by number. An entry that already has the number is kept, name included, and
// current is then ignored.
std::vector<SeriesPage> WithPage(std::vector<SeriesPage> pages, const SeriesPage& current) {
    const auto at = std::lower_bound(pages.begin(), pages.end(), current.number,
                                     [](const SeriesPage& p, int n) { return p.number < n; });
    if (at == pages.end() || at->number != current.number) pages.insert(at, current);
    return pages;
}

bool UsesPageTags(std::string_view text) {
    const std::string s(text);
    return std::any_of(kPageTags.begin(), kPageTags.end(),
                       [&s](const PageTagName& t) { return ReplaceTag(s, t.lower, "") != s; });
}

std::string ExpandPageTags(const std::string& text, const std::vector<SeriesPage>& pages, int current) {
    const size_t at = IndexOf(pages, current);
    if (at >= pages.size()) return text;
    std::string out = text;
    for (const PageTagName& t : kPageTags) {
        // Markers are written even when the links are empty: the last page gets an empty NextPage
        // pair, which RenavigatePage fills once a further page exists.
        if (ReplaceTag(out, t.lower, "") == out) continue;
        // The markers hold no "<tag>", so nothing put in is expanded again.
        out = ReplaceEveryTag(out, t.lower, OpenMarker(t) + Links(t.tag, pages, at) + CloseMarker(t));
    }
    return out;
}

std::string ReplaceBetweenMarkers(const std::string& bytes, const std::string& open, const std::string& close,
                                  const std::string& inner) {
    std::string out = bytes;
    size_t from = 0;
    for (;;) {
        const size_t start = out.find(open, from);
        if (start == std::string::npos) break;
        const size_t at = start + open.size();
        const size_t end = out.find(close, at);
        if (end == std::string::npos) break;
        out.replace(at, end - at, inner);
        // Continues just past the close marker, so inner is not searched. With markers [ and ],
        // "[x]" and inner "abc": at is 1, the text becomes "[abc]" and from is 1 + 3 + 1 = 5.
        from = at + inner.size() + close.size();
    }
    return out;
}

std::string RenavigatePage(const std::string& bytes, const std::vector<SeriesPage>& pages, int current) {
    const size_t at = IndexOf(pages, current);
    if (at >= pages.size()) return bytes;
    std::string out = bytes;
    for (const PageTagName& t : kPageTags)
        out = ReplaceBetweenMarkers(out, OpenMarker(t), CloseMarker(t), Links(t.tag, pages, at));
    return out;
}

// One open marker of any tag is enough; its close marker is not looked for.
bool HasPageLinks(std::string_view bytes) {
    return std::any_of(kPageTags.begin(), kPageTags.end(), [bytes](const PageTagName& t) {
        return bytes.find(OpenMarker(t)) != std::string_view::npos;
    });
}

std::string EntryPageText(const std::string& firstPageBytes) {
    return firstPageBytes + std::string(kEntryMark) + "\r\n";
}

// The mark and its CRLF must be the very last bytes, exactly as EntryPageText appends them; a file
// with anything after them does not count as the program's own.
bool IsOwnEntryPage(std::string_view bytes) {
    const std::string tail = std::string(kEntryMark) + "\r\n";
    return bytes.size() >= tail.size() && bytes.substr(bytes.size() - tail.size()) == tail;
}

}  // namespace vellumar
