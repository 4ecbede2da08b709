// Whole-page commits.
//
// The rule: a thumbnail, a link page or a move into "broken" exists only for a
// picture that is on a complete index page. Everything a page's pictures need
// is made in the run's private work directory first: the page itself, the
// thumbnails and the link pages, all synced before anything moves. The page's
// final name is held from the start by an empty placeholder. Then the commit
// writes a journal of the renames, syncs it, and carries them out in this
// order: the page over its placeholder, the link pages, the thumbnails, the
// kept broken thumbnails, the moves of the broken pictures, the record of the
// pictures' names. So no thumbnail
// reaches its name before its page is whole at its own, and a run killed
// anywhere leaves either no journal (the next run drops the staged files and
// the placeholder; the page's pictures are still new and are done again) or a
// whole journal (the next run carries out the renames it has not done).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gallery/commit_journal.h"

namespace vellumar {

struct TGallerySettings;
class TextFileWriter;
class WorkArea;

class PageCommit {
  public:
    PageCommit(WorkArea& area, const TGallerySettings& settings);
    // Anything not committed is dropped: the placeholder is removed, the
    // staged files go with the work directory.
    ~PageCommit();
    PageCommit(const PageCommit&) = delete;
    PageCommit& operator=(const PageCommit&) = delete;

    // Holds pageName in the picture directory with an empty placeholder: 0,
    // or the errno value (EEXIST when the name is taken).
    int ReservePage(const std::string& pageName);
    // Opens a new work file for the reserved page into writer (errors name
    // the page's own path). Returns 0 or the errno value.
    int OpenPageWork(TextFileWriter& writer);

    // The Stage calls return a ticket for StepResult.
    //
    // The work file workName (in the work directory) becomes the thumbnail
    // thumbName in the thumbnail place at the commit. Throws InOutError when
    // it cannot be staged.
    size_t StageThumbnail(const std::string& workName, const std::string& thumbName);
    // The work file is kept in "broken" as thumbName, a broken thumbnail.
    size_t StageBrokenThumbnail(const std::string& workName, const std::string& thumbName);
    // A file of the program's own (the name record) replaces name in the
    // thumbnail place at the commit, after everything else.
    size_t StageFile(const std::string& bytes, const std::string& name);
    // The picture pictureName is moved into "broken" at the commit.
    size_t StageBrokenMove(const std::string& pictureName);
    // Opens a new work file into writer for the link page linkName of the
    // thumbnail place (shownPath names it in errors); it replaces the link
    // page at the commit. Returns 0 or the errno value.
    int OpenLinkPageWork(const std::string& linkName, const std::string& shownPath, TextFileWriter& writer);

    // After Commit: 0 when the staged step of ticket reached its place,
    // otherwise the errno value of the rename (EEXIST: the name is taken).
    int StepResult(size_t ticket) const;

    // A page of the program's own (an index page made anew, the entry page)
    // takes name in the picture directory at the commit; replace false
    // leaves a file that holds the name by then alone.
    size_t StageDirFile(const std::string& bytes, const std::string& name, bool replace);

    // The picture directory, ending with "/", and its descriptor.
    const std::string& Dir() const;
    int DirFd() const;

    // Gives up the reserved page: its placeholder is removed. What is staged
    // for pictures judged broken (their moves, their kept thumbnails) is
    // committed without a page; nothing else may be staged.
    void DropPage();

    // Puts the reserved page (its writer closed after Sync) and everything
    // staged in place, as the rule above says. Throws InOutError when the
    // page cannot be put in place or a rename fails for want of space.
    void Commit();

  private:
    void DropPlaceholder();
    std::string NextName(char kind);
    CommitPlace ThumbPlace() const;
    // What is staged goes in place group by group, in this order.
    enum class Group : uint8_t { Link, Thumb, BrokenThumb, BrokenMove, File };
    struct Staged {
        Group group;
        CommitStep step;
        size_t ticket;
    };
    size_t Add(Group group, CommitStep step);

    WorkArea& area_;
    const TGallerySettings& settings_;
    int counter_ = 0;
    std::string pageName_;        // reserved and not committed yet
    std::vector<Staged> staged_;  // in the order staged, sorted by group at the commit
    // Tickets are counted over a whole pass; each staged step keeps its ticket.
    size_t nextTicket_ = 0;
    size_t firstTicket_ = 0;    // the first ticket of the last commit
    std::vector<int> results_;  // by ticket - firstTicket_
};

// Removes the placeholder a killed run left for a page it never committed.
void DropLeftoverPlaceholder(int dirFd, int workFd);

}  // namespace vellumar
