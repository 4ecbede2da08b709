#include "gallery/directory_pass.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_at.h"
#include "base/file_system.h"
#include "gallery/metadata_tags.h"
#include "gallery/name_places.h"
#include "gallery/navigation_refresh.h"
#include "gallery/page_commit.h"
#include "gallery/pages.h"
#include "gallery/picture_index.h"
#include "gallery/picture_names.h"
#include "gallery/picture_order.h"
#include "gallery/picture_thumbnail.h"
#include "gallery/thumbnail_pipeline.h"
#include "gallery/thumbnail_settings.h"
#include "gallery/unsafe_names.h"
#include "gallery/work_area.h"
#include "imaging/external_encoder.h"
#include "model/log.h"
#include "model/message_boxes.h"
#include "model/pass_observer.h"
#include "model/run_context.h"
#include "model/run_messages.h"
#include "model/run_plan.h"
#include "model/run_state.h"
#include "model/run_status.h"
#include "model/settings.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

constexpr const char* kWorkFileName = "temp$$$.jpg";

// From the last "." on, dot included; empty for a name without one.
std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Why an internal path made no thumbnail: its decoder's words, else what its
// kind of failure says.
FailureReason ReasonOf(const PictureThumbnail& thumbnail) {
    if (thumbnail.reason.kind != FailureKind::None) return thumbnail.reason;
    switch (thumbnail.failure) {
        case DecodeFailure::None:
        case DecodeFailure::BadBytes:
            return {FailureKind::BadData, 0, {}};
        case DecodeFailure::TooLarge:
            return {FailureKind::OverLimit, 0, {}};
        case DecodeFailure::ReadError:
            return {FailureKind::ReadError, thumbnail.readError, {}};
    }
    return {FailureKind::BadData, 0, {}};
}

class DirectoryPass {
  public:
    DirectoryPass(RunContext& ctx, const std::string& dir)
        : ctx_(ctx),
          plan_(ctx.plan),
          s_(ctx.plan.settings),
          request_(ThumbnailRequestFor(ctx.plan)),
          dir_(dir),
          area_(ctx, dir),
          commit_(area_, ctx.plan.settings),
          page_(ctx, &commit_),
          readSidecars_(RunNeedsSidecars(ctx.plan.settings)) {}

    void Run() {
        RefuseUnsafeNames(s_, dir_);
        // One run at a time in a directory; what a killed run left is
        // finished or undone before the pictures are listed.
        const WorkArea::Result area = area_.Acquire();
        if (area == WorkArea::Result::Busy) {
            ShowMessage(ctx_.status, {RunMessageKind::Busy, 0, dir_});
            ctx_.status.ProcessMessages();
            ctx_.Report().DirectoryBusy(dir_);
            return;
        }
        if (area == WorkArea::Result::Ready) {
            RefuseLinkedPlaces(area_.DirFd(), s_, dir_);
            workFile_ = area_.WorkPath() + kWorkFileName;
        }
        EnsureThumbDir(ctx_, dir_);
        ctx_.status.SetField(StatusField::BreakCountDisplay, "0");
        list_ = IndexPictures(ctx_, dir_, &names_);
        OrderPictures(s_, dir_, list_);
        if (list_.empty()) {
            ShowMessage(ctx_.status, {RunMessageKind::NoNewPictures, 0, {}});
            ctx_.status.ProcessMessages();
        } else {
            // A directory that cannot be written in, say: nothing can be done in it.
            if (area != WorkArea::Result::Ready) throw InOutError("create", area_.ErrorPath(), area_.Error());
            ProcessPictures();
        }
        // Pages added by this run (or by one that ended before this step)
        // change where the earlier pages lead.
        if (area == WorkArea::Result::Ready) RefreshNavigation(commit_, ctx_.plan);
        ctx_.log.Completed(dir_, static_cast<int>(list_.size()));
    }

  private:
    void ProcessPictures() {
        std::vector<std::string> names;
        for (const PictureEntry& entry : list_) names.push_back(entry.Name);
        thumbnails_ = std::make_unique<ThumbnailPipeline>(dir_, std::move(names), request_,
                                                          ThumbnailWorkerCount(plan_.options.Jobs));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
        ctx_.status.SetBarPosition(StatusBar::ProgressBar, 0);
        bool stopAfterPage = false;
        do {
            if (!page_.IsOpen()) {
                // A picture left out stays new: a page begun for it alone
                // would come again, empty, with every later run.
                if (LeftOutBeforePage()) {
                    ++ctx_.state.PicturesDone;
                    UpdateRunStatus(ctx_, static_cast<int32_t>(position_), ListSize());
                    if (ctx_.state.AbortRequested) break;
                    continue;
                }
                page_.OpenPage(dir_);
            }
            HandlePicture();
            ++ctx_.state.PicturesDone;
            if (RowIsDue() && NoPictureOnPage()) {
                // No good picture so far, and no more to come: a page of none
                // would come again with every later run (with Move Broken off,
                // a broken picture stays new). The broken pictures' moves are
                // committed without it.
                if (ctx_.state.AbortRequested) stopAfterPage = true;
                page_.DropPage();
                for (const auto& report : afterCommit_) report();
                afterCommit_.clear();
            } else if (RowIsDue()) {
                if (ctx_.state.AbortRequested) stopAfterPage = true;
                page_.WriteRow(dir_, row_);
                for (const PictureEntry& e : row_) names_.Add(e.Name, PictureNames{e.ThumbFile, e.LinkFile});
                row_.clear();
                if (PageIsDue()) {
                    const std::optional<size_t> record = StageNameRecord(names_, commit_);
                    page_.ClosePage();
                    ReportNameRecord(ctx_, commit_, record, names_);
                    for (const auto& report : afterCommit_) report();
                    afterCommit_.clear();
                    ctx_.Report().PageCreated(dir_, page_.FileName());
                    ++pagesWritten_;
                    ++ctx_.state.PagesCreated;
                }
            }
            UpdateRunStatus(ctx_, static_cast<int32_t>(position_), ListSize());
        } while (!stopAfterPage && position_ < list_.size());
        thumbnails_.reset();  // drops the pictures made ahead of an Abort
        ctx_.status.SetBarPosition(StatusBar::ProgressBar, 0);
        ShowMessage(ctx_.status, {RunMessageKind::PagesCreated, pagesWritten_, {}});
        ctx_.status.ProcessMessages();
    }

    void HandlePicture() {
        PictureEntry& entry = list_[position_];
        ctx_.status.SetField(StatusField::WorkPicDisplay, entry.Name + " (" + entry.SizeText + "b)");
        ctx_.status.ProcessMessages();

        // A work file left by an earlier, interrupted run must not be taken
        // for this picture's thumbnail when the step below makes none.
        RemoveFileAt(area_.WorkFd(), kWorkFileName);
        if (LeaveOutBlocked(ctx_, dir_, entry)) {
            DropLeftOut();
            return;
        }
        const Made made = MakeThumbnail(entry);
        if (made == Made::LeftInPlace) {
            LeaveInPlace();
            return;
        }
        if (made == Made::NotRead) {
            LeaveUnread();
            return;
        }
        if (made == Made::Stopped) {
            LeaveInPlaceStopped();
            return;
        }

        const int64_t size = WorkFileSize();
        if (made == Made::WorkFile && size > plan_.BrokenThumbSize) {
            KeepGoodPicture(entry);
        } else if (!claimsPicture_) {
            LeaveNotAPicture(size >= 0);
        } else {
            HandleBrokenPicture(entry, size >= 0);
        }
    }

    // The picture in turn, while no page is open, when it is left out.
    bool LeftOutBeforePage() {
        const PictureEntry& entry = list_[position_];
        if (!LeaveOutBlocked(ctx_, dir_, entry)) return false;
        ctx_.status.SetField(StatusField::WorkPicDisplay, entry.Name + " (" + entry.SizeText + "b)");
        ctx_.status.ProcessMessages();
        DropLeftOut();
        return true;
    }

    void DropLeftOut() {
        thumbnails_->Take(list_[position_].Name);  // made ahead for nothing; the order must hold
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(position_));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
    }

    enum class Made {
        WorkFile,     // the work file (if any) is the thumbnail, if it is big enough
        NoThumbnail,  // the picture is broken, whatever the work file holds
        LeftInPlace,  // neither on a page nor broken: the converter cannot be started
        NotRead,      // neither on a page nor broken: unread_ says why
        Stopped,      // neither on a page nor broken: Abort ended the converter
    };

    Made MakeThumbnail(PictureEntry& entry) {
        // Made ahead on a worker; only this step writes it, as the work file.
        const PictureThumbnail thumbnail = thumbnails_->Take(entry.Name);
        unknownFormat_ = false;
        failure_ = {};
        claimsPicture_ = thumbnail.claimsPicture;
        if (thumbnail.internal) {
            ctx_.log.InternalThumbnailing(entry.Name);
            if (!thumbnail.made && thumbnail.failure != DecodeFailure::BadBytes &&
                thumbnail.failure != DecodeFailure::None) {
                // Not the picture's fault: it is judged by a run that can read it.
                const bool gone =
                    thumbnail.failure == DecodeFailure::ReadError && thumbnail.readError == ENOENT;
                unread_ =
                    UnreadPicture{entry.Name,
                                  gone                                           ? UnreadReason::Removed
                                  : thumbnail.failure == DecodeFailure::TooLarge ? UnreadReason::TooLarge
                                                                                 : UnreadReason::ReadError,
                                  thumbnail.readError};
                return Made::NotRead;
            }
            WriteWorkFile(thumbnail, area_.WorkFd(), kWorkFileName, workFile_);
            if (!thumbnail.made) failure_ = ReasonOf(thumbnail);
            if (thumbnail.made) {
                entry.PictureWidth = thumbnail.made->PictureWidth;
                entry.PictureHeight = thumbnail.made->PictureHeight;
                entry.ThumbnailWidth = thumbnail.made->ThumbnailWidth;
                entry.ThumbnailHeight = thumbnail.made->ThumbnailHeight;
                entry.Video = thumbnail.made->Video;
                entry.VideoDurationMs = thumbnail.made->VideoDurationMs;
                entry.VideoPlayable = thumbnail.made->VideoPlayable;
                if (request_.readMetadata) entry.Metadata = thumbnail.made->Metadata;
            }
        } else {
            ctx_.log.UnknownExtension(Extension(entry.Name));
            unknownFormat_ = !s_.ExtEnabled;
            if (s_.ExtEnabled) {
                ctx_.log.ExternalThumbnailing(entry.Name);
                int status = 0;
                const ConverterResult result = MakeExternalThumb(area_.WorkPath(), dir_ + entry.Name,
                                                                 request_.converter, ctx_.stop, &status);
                if (result == ConverterResult::NotStarted) return Made::LeftInPlace;
                // What the converter did not finish says nothing of the picture.
                if (result != ConverterResult::Done && ctx_.stop.stop_requested()) return Made::Stopped;
                if (result == ConverterResult::Failed) failure_ = {FailureKind::ConverterFailed, status, {}};
                if (result == ConverterResult::TimedOut) failure_ = {FailureKind::TimedOut, 0, {}};
                if (result == ConverterResult::NoJpeg) {
                    failure_ = {FailureKind::BadData, 0, "the converter's output is no JPEG"};
                    return Made::NoThumbnail;
                }
            }
        }
        return Made::WorkFile;
    }

    // The converter cannot be started: said once per run; the picture stays
    // new, to be done by a run that has the converter.
    void LeaveInPlace() {
        if (!ctx_.state.ConverterNotStartedShown) {
            ctx_.state.ConverterNotStartedShown = true;
            ctx_.boxes.Warning(
                "The external converter \"alch.exe\" cannot be started; the pictures it would "
                "convert are left where they are.");
        }
        ctx_.Report().PictureLeftInPlace(dir_, list_[position_].Name);
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(position_));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
    }

    // A file that does not claim to be a picture and made no thumbnail:
    // neither paged nor broken, it stays where it is (a video, a sidecar, a
    // note), and stays new for a later run.
    void LeaveNotAPicture(bool workFileExists) {
        if (workFileExists) DeleteWorkFileOrThrow();
        ctx_.Report().NotAPicture(dir_, list_[position_].Name);
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(position_));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
    }

    // The picture could not be read, is gone or is too large: it stays where
    // it is, new for a later run, and the run goes on.
    void LeaveUnread() {
        ctx_.Report().PictureNotRead(dir_, unread_);
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(position_));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
    }

    // Abort ended the converter: the picture stays new, for a later run.
    void LeaveInPlaceStopped() {
        RemoveFileAt(area_.WorkFd(), kWorkFileName);
        ctx_.Report().PictureLeftInPlace(dir_, list_[position_].Name);
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(position_));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
    }

    void KeepGoodPicture(PictureEntry& entry) {
        if (readSidecars_) ApplySidecar(dir_, entry.Name, entry.Metadata);
        ctx_.log.ThumbnailCreated(entry.Name, entry.PictureWidth, entry.PictureHeight);
        // Placed with the page. A thumbnail that is in the way (or a missing
        // ThumbDir) costs this thumbnail, not the picture's place on the page.
        const size_t ticket = commit_.StageThumbnail(kWorkFileName, ThumbFileName(entry));
        // Told once the page is committed, when the thumbnail's fate is known.
        afterCommit_.push_back(
            [this, ticket,
             picture = PagedPicture{entry.Name, page_.FileName(), ThumbnailPath(s_, dir_, entry), true,
                                    entry.PictureWidth, entry.PictureHeight, entry.ThumbnailWidth,
                                    entry.ThumbnailHeight}]() mutable {
                picture.ThumbnailKept = commit_.StepResult(ticket) == 0;
                ctx_.Report().PicturePaged(dir_, picture);
            });
        row_.push_back(entry);
        ++position_;
    }

    // The work file's size through the work directory's descriptor; -1 when
    // there is none (or something other than a file is at its name).
    int64_t WorkFileSize() const {
        struct stat st;
        if (StatAt(area_.WorkFd(), kWorkFileName, st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return static_cast<int64_t>(st.st_size);
    }

    void DeleteWorkFileOrThrow() {
        const int err = RemoveFileAt(area_.WorkFd(), kWorkFileName);
        if (err != 0 && err != ENOENT) throw InOutError("delete", workFile_, err);
    }

    void HandleBrokenPicture(const PictureEntry& entry, bool workFileExists) {
        ctx_.log.ThumbnailCorrupted(entry.Name);
        ++brokenCount_;
        // Both moved into "broken" with the page; a name taken there leaves
        // the picture where it is and discards the thumbnail.
        if (workFileExists) {
            if (s_.SaveBrokenThumbs) {
                commit_.StageBrokenThumbnail(kWorkFileName, ThumbFileName(entry));
            } else {
                DeleteWorkFileOrThrow();
            }
        }
        BrokenPicture outcome;
        outcome.Name = entry.Name;
        outcome.Reason = unknownFormat_   ? BrokenReason::UnknownFormat
                         : workFileExists ? BrokenReason::ThumbnailTooSmall
                                          : BrokenReason::Unreadable;
        outcome.Failure = failure_;
        const size_t ticket = s_.MoveBroken ? commit_.StageBrokenMove(entry.Name) : 0;
        afterCommit_.push_back([this, ticket, outcome]() mutable {
            if (s_.MoveBroken) {
                const int err = commit_.StepResult(ticket);
                outcome.Place = err == 0        ? BrokenPlace::MovedToBroken
                                : err == EEXIST ? BrokenPlace::NameTakenInBroken
                                                : BrokenPlace::MoveFailed;
                outcome.MoveError = err;
            }
            ctx_.Report().PictureBroken(dir_, outcome);
        });
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(position_));
        ctx_.status.SetField(StatusField::BreakCountDisplay, std::to_string(brokenCount_));
        ctx_.status.SetBarMaximum(StatusBar::ProgressBar, ListSize());
    }

    bool RowIsDue() const {
        return static_cast<int64_t>(row_.size()) >= plan_.ThumbLine || position_ >= list_.size() ||
               ctx_.state.AbortRequested;
    }

    bool PageIsDue() const {
        return page_.Rows() >= plan_.RowsPerPage || position_ >= list_.size() || ctx_.state.AbortRequested;
    }

    // The open page has no row and no good picture of its own yet.
    bool NoPictureOnPage() const { return page_.Rows() == 0 && row_.empty(); }

    int32_t ListSize() const { return static_cast<int32_t>(list_.size()); }

    RunContext& ctx_;
    const RunPlan& plan_;
    const TGallerySettings& s_;
    const ThumbnailRequest request_;
    const std::string dir_;
    WorkArea area_;
    PageCommit commit_;
    std::string workFile_;
    PictureList list_;
    std::vector<std::function<void()>> afterCommit_;  // reports of the page's pictures
    NameRecordKeeper names_;                          // every paged picture's names, for the record
    size_t position_ = 0;
    std::vector<PictureEntry> row_;
    PageWriter page_;
    std::unique_ptr<ThumbnailPipeline> thumbnails_;  // the list's thumbnails, in list order
    int brokenCount_ = 0;
    int pagesWritten_ = 0;
    bool unknownFormat_ = false;  // the last picture's name is of no format the pass knows
    FailureReason failure_;       // why the last picture made no thumbnail (None: one was made)
    bool claimsPicture_ = true;   // the last picture claims to be one (ClaimsToBePicture)
    UnreadPicture unread_;        // the last picture left unread, and why
    const bool readSidecars_;     // a template shows titles or captions
};

}  // namespace

void ProcessDirectory(RunContext& ctx, const std::string& dir) { DirectoryPass(ctx, dir).Run(); }

}  // namespace vellumar
