// Links between the index pages of a directory: the tags <PrevPage>,
// <NextPage>, <FirstPage>, <LastPage> and <PageList> of the index header and
// footer, and the entry page that leads to the first index page.
//
// Each tag becomes its links between two comments that name it, e.g.
// "<!--NextPage--><a href=...>Next page</a><!--/NextPage-->", so that a later
// run that adds pages can bring the links of the earlier pages up to date
// without knowing the rest of the page. A page without these comments is
// never changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumar {

// One index page of a directory: its number and file name.
struct SeriesPage {
    int number = 0;
    std::string name;
    bool operator==(const SeriesPage&) const = default;
};

// The index page name of number n: base, n padded with zeros to digits, ".html".
std::string SeriesPageName(const std::string& base, int n, int digits);

// The index pages (regular files named as SeriesPageName names them) in the
// directory dirFd, by number.
std::vector<SeriesPage> ListSeriesPages(int dirFd, const std::string& base, int digits);

// pages with current added in its place when it is not there yet.
std::vector<SeriesPage> WithPage(std::vector<SeriesPage> pages, const SeriesPage& current);

// text holds one of the five tags (in any case).
bool UsesPageTags(std::string_view text);

// text with every page tag replaced by its marked links for the page current
// of pages (which holds it).
std::string ExpandPageTags(const std::string& text, const std::vector<SeriesPage>& pages, int current);

// bytes with what stands between every open marker and the close marker
// after it replaced by inner (a pair without its close is left as it is).
std::string ReplaceBetweenMarkers(const std::string& bytes, const std::string& open, const std::string& close,
                                  const std::string& inner);

// A written page's bytes with the links between its markers made anew for the
// page current of pages; the bytes unchanged when they hold no marker.
std::string RenavigatePage(const std::string& bytes, const std::vector<SeriesPage>& pages, int current);

// A page holds the markers of the page tags.
bool HasPageLinks(std::string_view bytes);

// The entry page: the first index page as it stands (so that its links and
// pictures lead on from the same place), marked as the program's own; and
// whether bytes are an entry page this program wrote (any other file of the
// entry page's name is the user's and is never replaced).
std::string EntryPageText(const std::string& firstPageBytes);
bool IsOwnEntryPage(std::string_view bytes);

}  // namespace vellumar
