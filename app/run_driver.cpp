#include "app/run_driver.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/album_run.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/file_system.h"
#include "base/text_file.h"
#include "gallery/album_index.h"
#include "gallery/directory_pass.h"
#include "gallery/picture_index.h"
#include "gallery/site_run.h"
#include "gallery/site_tree.h"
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

// Returns the window to rest however the locked part of a run ends, so that
// an error inside it can never leave the inputs disabled or the abort pending.
class RunUnlocker {
  public:
    RunUnlocker(RunContext& ctx, RunWindow& window) : ctx_(ctx), window_(window) {}
    RunUnlocker(const RunUnlocker&) = delete;
    RunUnlocker& operator=(const RunUnlocker&) = delete;
    ~RunUnlocker() {
        // A destructor may run during unwinding: nothing may escape it.
        try {
            ctx_.status.SetBarPosition(StatusBar::TotalBar, 0);
            window_.UnlockInputs();
        } catch (...) {
        }
        ctx_.state.AbortRequested = false;
    }

  private:
    RunContext& ctx_;
    RunWindow& window_;
};

std::string WithTrailingSlash(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir;
    return dir + "/";
}

bool IsSkipped(const std::string& line) { return line.empty() || line.front() == ';'; }

void AddToTotal(int32_t& total, int32_t count) {
    const int64_t sum = static_cast<int64_t>(total) + count;
    total = sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(sum);
}

// One directory's pass, told to the run's observer.
// A blank name (dir is it with its "/") is a missing directory, never the
// root or a directory of blanks under the working directory.
void RunDirectory(RunContext& ctx, const std::string& dir, const std::vector<std::string>* treeRoots) {
    // A tree's directory shows its place in the tree in its pages.
    TreePlace place;
    if (treeRoots != nullptr) place = TreePlaceOf(*treeRoots, dir);
    ctx.treePlace = treeRoots != nullptr ? &place : nullptr;
    struct PlaceReset {
        RunContext& ctx;
        ~PlaceReset() { ctx.treePlace = nullptr; }
    } reset{ctx};
    PassObserver& report = ctx.Report();
    const bool blank = IsBlankDirectoryName(dir.substr(0, dir.size() - 1));
    if (blank || !IsDirectory(dir)) report.DirectoryMissing(dir);
    report.DirectoryStarted(dir);
    if (blank) {
        ShowMessage(ctx.status, {RunMessageKind::NoNewPictures, 0, {}});
        ctx.status.ProcessMessages();
    } else {
        ProcessDirectory(ctx, dir);
    }
    report.DirectoryFinished(dir);
}

// The directories of a list run: the list file's lines that are not skipped,
// or every directory given to the run.
class ListedDirectories {
  public:
    ListedDirectories(const std::string& file, const std::vector<std::string>* given)
        : file_(file), given_(given) {}

    // 0, or the errno value of a list file that cannot be opened.
    int Open() {
        next_ = 0;
        return given_ != nullptr ? 0 : reader_.Open(file_);
    }
    void OpenOrThrow() {
        if (const int err = Open(); err != 0) throw InOutError("open", file_, err);
    }
    bool Next(std::string& dir) {
        if (given_ != nullptr) {
            if (next_ >= given_->size()) return false;
            dir = (*given_)[next_++];
            return true;
        }
        while (reader_.ReadLine(dir))
            if (!IsSkipped(dir)) return true;
        return false;
    }
    void Close() {
        if (given_ == nullptr) reader_.Close();
    }

  private:
    const std::string& file_;
    const std::vector<std::string>* given_;
    TextLineReader reader_;
    size_t next_ = 0;
};

void RunList(RunContext& ctx, const std::vector<std::string>* given,
             const std::vector<std::string>* treeRoots = nullptr) {
    const TGallerySettings& s = ctx.plan.settings;
    TRunState& state = ctx.state;
    StatusView& status = ctx.status;
    ListedDirectories reader(s.DirFile, given);
    if (reader.Open() != 0) return;

    ShowMessage(status, {RunMessageKind::Counting, 0, {}});
    status.ProcessMessages();
    int directories = 0;
    std::string line;
    while (reader.Next(line)) {
        AddToTotal(state.TotalPictures, CountPictures(s, WithTrailingSlash(line)));
        ++directories;
    }
    status.SetField(StatusField::SectionDisplay, std::to_string(directories));
    reader.Close();
    status.SetField(StatusField::TotalPics, std::to_string(state.TotalPictures));
    status.SetBarMaximum(StatusBar::TotalBar, state.TotalPictures);

    reader.OpenOrThrow();
    EndUntimed(ctx);
    int number = 0;
    status.ProcessMessages();
    while (!state.AbortRequested && reader.Next(line)) {
        ++number;
        const std::string dir = WithTrailingSlash(line);
        status.SetField(StatusField::CurDirDisp, ShortenDirName(dir));
        status.SetField(StatusField::SectionDisplay,
                        std::to_string(number) + "/" + std::to_string(directories));
        RunDirectory(ctx, dir, treeRoots);
    }
    reader.Close();
    ShowMessage(status, {RunMessageKind::PagesCreated, state.PagesCreated, {}});
}

void RunSingleDirectory(RunContext& ctx) {
    const TGallerySettings& s = ctx.plan.settings;
    StatusView& status = ctx.status;
    if (s.PicDir.empty()) return;
    if (IsBlankDirectoryName(s.PicDir)) {
        ctx.Report().DirectoryMissing(s.PicDir);
        return;
    }
    const std::string dir = s.PicDir;
    status.SetField(StatusField::SectionDisplay, "1");
    status.SetField(StatusField::CurDirDisp, ShortenDirName(dir));
    ShowMessage(status, {RunMessageKind::Counting, 0, {}});
    status.ProcessMessages();
    ctx.state.TotalPictures = CountPictures(s, dir);
    status.SetField(StatusField::TotalPics, std::to_string(ctx.state.TotalPictures));
    status.SetBarMaximum(StatusBar::TotalBar, ctx.state.TotalPictures);
    status.ProcessMessages();
    EndUntimed(ctx);
    RunDirectory(ctx, dir, nullptr);
}

// Site mode: the run's directories become albums of the site; the list is
// read whole first, as the albums are named from all of it.
void RunSite(RunContext& ctx, const std::vector<std::string>* given) {
    const TGallerySettings& s = ctx.plan.settings;
    std::vector<std::string> dirs;
    if (given != nullptr || s.UseDirList) {
        ListedDirectories reader(s.DirFile, given);
        reader.OpenOrThrow();
        std::string line;
        while (reader.Next(line)) dirs.push_back(WithTrailingSlash(line));
        reader.Close();
    } else if (!s.PicDir.empty()) {
        dirs.push_back(WithTrailingSlash(s.PicDir));
    }
    ctx.status.SetField(StatusField::SectionDisplay, std::to_string(dirs.size()));
    EndUntimed(ctx);
    if (s.Recursive)
        ProcessSiteTrees(ctx, dirs);
    else
        ProcessSite(ctx, dirs);
}

// Everything between locking and unlocking the window. True when Abort ended it.
bool RunLocked(RunContext& ctx, RunWindow& window, const std::vector<std::string>* directories) {
    window.LockInputs();
    RunUnlocker unlocker(ctx, window);
    ctx.status.ProcessMessages();

    TRunState& state = ctx.state;
    state.TotalPictures = 0;
    state.PagesCreated = 0;
    state.PicturesDone = 0;
    state.ConverterNotStartedShown = false;
    ctx.status.SetBarPosition(StatusBar::TotalBar, 0);
    ctx.status.SetField(StatusField::PicCountDisplay, "0");
    const uint32_t now = ctx.clock.Tick();
    state.RunStartTick = now;
    state.PauseStartTick = now;

    if (!ctx.plan.settings.SiteDir.empty()) {
        RunSite(ctx, directories);
        return state.AbortRequested;
    }
    // A recursive run pages its trees' directories as a list, then writes the
    // album indexes above them.
    std::vector<std::string> roots;
    std::vector<std::string> tree;
    if (ctx.plan.settings.Recursive) {
        roots = RunRoots(ctx.plan, directories);
        if (!ctx.plan.options.IndexesOnly) tree = TreeRunDirectories(ctx.plan, roots);
        directories = &tree;
    }
    if (directories != nullptr || ctx.plan.settings.UseDirList) {
        RunList(ctx, directories, ctx.plan.settings.Recursive ? &roots : nullptr);
    } else {
        RunSingleDirectory(ctx);
    }
    if (ctx.plan.settings.Recursive && !state.AbortRequested &&
        (ctx.plan.options.ShardCount <= 1 || ctx.plan.options.IndexesOnly))
        WriteTreeIndexes(ctx, roots);
    // Read before the unlocker clears it.
    return state.AbortRequested;
}

}  // namespace

std::optional<RunPlan> PlanRun(TGallerySettings& s, const RunOptions& options, RunWindow& window,
                               MessageBoxes& boxes) {
    std::optional<RunPlan> plan;
    try {
        for (const NumericClamp& clamp : kRunClamps) ApplyClamp(s, clamp);
    } catch (const ConversionError& e) {
        // The clamps before the failing one stay applied, and their fields show it.
        window.ShowSettingsText(s);
        boxes.ErrorBox(e.what());
        return plan;
    }
    window.ShowSettingsText(s);
    if (!CanOpenForReading(s.HeadFile)) {
        boxes.Error("Header file not found.");
        return plan;
    }
    if (!CanOpenForReading(s.FootFile)) {
        boxes.Error("Footer file not found.");
        return plan;
    }
    // A single directory's run works in PicDir with its "/" (a blank name is
    // reported missing as it stands).
    if (!s.UseDirList && !s.PicDir.empty() && !IsBlankDirectoryName(s.PicDir) && s.PicDir.back() != '/') {
        s.PicDir += '/';
        window.ShowSettingsText(s);
    }
    try {
        plan = BuildRunPlan(s, options);
    } catch (const ConversionError& e) {
        boxes.ErrorBox(e.what());
    }
    return plan;
}

RunEnd Run(RunContext& ctx, RunWindow& window, const std::vector<std::string>* directories) {
    RunEnd end = RunEnd::Completed;
    std::optional<std::string> failure;
    try {
        end = RunLocked(ctx, window, directories) ? RunEnd::Aborted : RunEnd::Completed;
    } catch (const std::exception& e) {
        failure = e.what();
        end = RunEnd::Failed;
    }
    // Reported once the window is back at rest, as the box is modal.
    if (failure) ctx.boxes.ErrorBox(*failure);
    // An unattended run closes however it ended, so that it never waits on a finished run.
    if (ctx.plan.options.AutoMode) window.CloseMainWindow();
    return end;
}

void RequestStop(RunContext& ctx) {
    ctx.state.AbortRequested = true;
    ShowMessage(ctx.status, {RunMessageKind::Aborting, 0, {}});
    ctx.status.ProcessMessages();
}

}  // namespace vellumar
