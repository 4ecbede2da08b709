// Index pages: named by the first free number, framed by the user's header and
// footer files, filled with one table row per call of WriteRow.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text_file.h"
#include "gallery/page_navigation.h"
#include "gallery/picture_index.h"
#include "gallery/picture_navigation.h"

namespace vellumar {

struct RunContext;
class PageCommit;
class WorkArea;

// The first "<base><n, at least digits digits>.html" in dir that no regular
// file takes, n counting from 1.
std::string NextPageName(const std::string& dir, const std::string& base, int digits, int* number = nullptr);

// "<base><number, at least digits digits>.html".
std::string PageFileName(const std::string& base, int number, int digits);

// The comment line that ends every index page.
std::string PageCommentLine();

// PageState and the operations on it; one page at a time per pass. The page
// is written into the run's work directory and reaches its name with its
// pictures' files in one commit (gallery/page_commit.h); a writer given no
// commit makes its own work area for each page.
class PageWriter {
  public:
    explicit PageWriter(RunContext& ctx, PageCommit* commit = nullptr);
    ~PageWriter();

    // Begins a page in dir at the first free name: counting from 1 for the
    // writer's first page in dir, from the last page begun there for every
    // later one. Throws ConversionError (HTMLDigits) or InOutError.
    void OpenPage(const std::string& dir);
    // Writes one row of row.size() pictures (0 to ThumbLine) and, with
    // LinkToHTML on, their link pages.
    void WriteRow(const std::string& dir, const std::vector<PictureEntry>& row);
    // Completes the page and commits it with its pictures' files.
    void ClosePage();
    // Gives up the open page, which holds no picture: its name is free again
    // and nothing of it is left. What the pass staged for pictures it judged
    // broken meanwhile is committed without the page.
    void DropPage();

    bool IsOpen() const { return open_; }
    int Rows() const { return rows_; }
    int Number() const { return number_; }
    const std::string& FileName() const { return fileName_; }

  private:
    void CopyFrameFile(const std::string& path);
    PageCommit& Commit();
    bool UsePictureTags();
    void FindLinkTail(const std::string& dir);
    void WritePendingLinkPages(const PictureEntry* next);
    void LeadTailTo(const LinkTarget& next);

    RunContext& ctx_;
    PageCommit* commit_;
    std::unique_ptr<WorkArea> ownArea_;
    std::unique_ptr<PageCommit> ownCommit_;
    bool open_ = false;
    TextFileWriter file_;
    std::string fileName_;
    int number_ = 0;
    int rows_ = 0;
    std::string searchDir_;           // the directory of the last page begun
    int searchFrom_ = 1;              // the first number the next page's search looks at there
    int dirFd_ = -1;                  // the directory of the open page
    std::vector<SeriesPage> series_;  // the directory's index pages, this one among them
    // With <PrevLink> or <NextLink> in the link pages: whether they are used
    // (known at the first page), the row whose link pages wait for the next
    // picture, and the last picture given a link page in album order, with
    // whether that link page is in place already (an earlier page's).
    std::optional<bool> pictureTags_;
    std::vector<PictureEntry> pendingRow_;
    std::optional<LinkTarget> tail_;
    bool tailPlaced_ = false;
    std::string tailDir_;
};

}  // namespace vellumar
