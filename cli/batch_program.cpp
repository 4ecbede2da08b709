/*
 * Takes one batch run from parsed options to an exit status. Settings are built up in layers, the
 * directories are taken from them and cut to the shard, and only then is the run driver called. A
 * failure on the way is thrown as NotRun and becomes a message and a status in one place,
 * BatchRun::Run. BatchRun holds what the steps share: the settings, the report that the run fills
 * and the flags that say how far things got. Prepare must come before PlanAndRun, which reads what
 * it settled.
 */
#include "cli/batch_program.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stop_token>

#include "app/run_driver.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/file_system.h"
#include "base/text.h"
#include "base/text_file.h"
#include "cli/batch_options.h"
#include "cli/batch_window.h"
#include "cli/clock_text.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/progress_status.h"
#include "cli/run_report.h"
#include "cli/settings_listing.h"
#include "cli/stderr_boxes.h"
#include "cli/stderr_lines.h"
#include "config/config_file.h"
#include "config/theme.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_state.h"
#include "model/run_status.h"
#include "model/setting_names.h"
#include "model/settings.h"
#include "model/settings_place.h"

namespace vellumar {

namespace {

// A failure before the run: the message is written and the program ends with
// kExitNotRun.
struct NotRun {
    std::string message;
};

// Message boxes that keep their texts, for the configuration load, whose
// warning is an error here.
class KeptBoxes : public MessageBoxes {
  public:
    void Warning(const std::string& text) override { texts.push_back(text); }
    void Error(const std::string& text) override { texts.push_back(text); }
    bool Confirm(const std::string& text) override {
        texts.push_back(text);
        return false;
    }
    void ErrorBox(const std::string& message) override { texts.push_back(ErrorBoxText(message)); }
    std::vector<std::string> texts;
};

// Fills settings from the file at path or throws NotRun; what is the phrase that opens the
// message. The file is first opened by itself, because that gives the errno for the message.
void LoadConfiguration(const std::string& path, TGallerySettings& settings, const char* what) {
    int err = 0;
    const int fd = OpenRegularFile(path, &err);
    if (fd < 0) throw NotRun{std::string(what) + " \"" + path + "\" cannot be opened: " + std::strerror(err)};
    ::close(fd);
    KeptBoxes boxes;
    ConfigLoad loaded = ConfigLoad::NotOpened;
    try {
        loaded = LoadConfig(path, settings, boxes);
    } catch (const VellumarError& e) {
        throw NotRun{std::string(what) + " \"" + path +
                     "\" is not a valid configuration: " + ErrorBoxText(e.what())};
    }
    if (loaded != ConfigLoad::Loaded) {
        const std::string text = boxes.texts.empty() ? "it cannot be read." : boxes.texts.front();
        throw NotRun{std::string(what) + " \"" + path + "\" is not a valid configuration: " + text};
    }
}

void SetByName(TGallerySettings& settings, const std::string& name, const std::string& value) {
    const SettingName* setting = FindSetting(name);
    if (setting == nullptr) {
        std::string closest;
        for (const std::string& near : ClosestSettingNames(name))
            closest += (closest.empty() ? "" : ", ") + near;
        throw NotRun{"--set: there is no setting named \"" + name + "\"" +
                     (closest.empty() ? "" : "; the closest names are " + closest) +
                     " (vellumar-batch --list-settings lists every setting)"};
    }
    if (const std::optional<std::string> refusal = SetSetting(settings, *setting, value))
        throw NotRun{"--set: " + *refusal};
}

// Builds the settings in layers, each overriding the one before: the defaults, a configuration
// file, a named theme, the single options, then the --set pairs in the order given. Moving a layer
// changes which value wins: with --theme and --header together, the header file is the one given
// by --header.
TGallerySettings MakeSettings(const BatchOptions& o, SettingsOrigin& origin) {
    TGallerySettings settings;
    origin = SettingsOrigin{};
    origin.noConfig = o.noConfig;
    // A file given by name is loaded even when noConfig is set, and it must open. The window's own
    // file is optional: one that cannot be opened is passed over, but one that opens and does not
    // load still ends the program.
    if (o.config) {
        LoadConfiguration(*o.config, settings, "configuration file");
        origin.from = SettingsOrigin::From::ConfigFile;
        origin.path = *o.config;
    } else if (!o.noConfig) {
        const std::string own = CurrentSettingsPlace().ConfigPath();
        if (CanOpenForReading(own)) {
            LoadConfiguration(own, settings, "the window's configuration file (--no-config skips it)");
            origin.from = SettingsOrigin::From::WindowSettings;
            origin.path = own;
        }
    }
    if (o.theme) {
        try {
            ApplyNamedTheme(*o.theme, CurrentThemeSearchPath(), settings);
        } catch (const VellumarError& e) {
            throw NotRun{"--theme: " + ErrorBoxText(e.what())};
        }
    }
    if (o.header) SetByName(settings, "HeadFile", *o.header);
    if (o.footer) SetByName(settings, "FootFile", *o.footer);
    if (o.dirList) {
        SetByName(settings, "DirFile", *o.dirList);
        settings.UseDirList = true;
    }
    if (o.dateFormat) settings.DateFormat = Utf8Prefix(*o.dateFormat, limits::Template);
    if (o.sort)
        settings.SortOrder = *o.sort == "date"    ? SortByDateTaken
                             : *o.sort == "mtime" ? SortByModified
                                                  : SortByName;
    if (o.sortReverse) settings.SortReverse = true;
    if (o.showGps) settings.ShowGps = true;
    if (o.site) SetByName(settings, "SiteDir", *o.site);
    if (o.large) SetByName(settings, "LargeSize", *o.large);
    if (o.largeQuality) SetByName(settings, "LargeQuality", *o.largeQuality);
    if (o.originals) settings.Originals = *o.originals;
    if (o.verify) settings.VerifyContent = true;
    for (const std::string& set : o.sets) {
        // Split at the first equals sign, so a value may hold more of them: "A=b=c" sets A to
        // "b=c", and "A=" passes an empty value.
        const size_t equals = set.find('=');
        if (equals == std::string::npos) throw NotRun{"--set takes NAME=VALUE, not \"" + set + "\""};
        SetByName(settings, set.substr(0, equals), set.substr(equals + 1));
    }
    origin.theme = settings.Theme;
    return settings;
}

// The whole list of the run's directories, before any shard is taken: the
// given ones, or the list file's lines, or PicDir. Empty when PicDir is the
// run's single directory (the driver's own single-directory run).
std::vector<std::string> WholeList(const BatchOptions& o, const TGallerySettings& s) {
    if (!o.directories.empty()) {
        // What "$UNSET" passes: with its "/" it would be the root.
        for (size_t i = 0; i < o.directories.size(); ++i)
            if (IsBlankDirectoryName(o.directories[i]))
                throw NotRun{"picture directory argument " + std::to_string(i + 1) +
                             " is empty or only blanks: nothing is run"};
        return o.directories;
    }
    if (!s.UseDirList) {
        if (s.PicDir.empty())
            throw NotRun{"no picture directory: give one, or set PicDir or a directory list (--dir-list)"};
        if (IsBlankDirectoryName(s.PicDir))
            throw NotRun{"picture directory (PicDir) \"" + s.PicDir + "\" is only blanks: nothing is run"};
        if (!IsDirectory(s.PicDir)) throw NotRun{"picture directory \"" + s.PicDir + "\" not found"};
        // The caller takes an empty list as the sign for PicDir, which is why a list file without
        // entries has to throw below instead of returning.
        return {};
    }
    TextLineReader reader;
    if (const int err = reader.Open(s.DirFile); err != 0)
        throw NotRun{"directory list file \"" + s.DirFile + "\" cannot be opened: " + std::strerror(err)};
    std::vector<std::string> dirs;
    std::string line;
    try {
        // A semicolon marks a comment only in the first column; after a blank it does not, and the
        // line is kept as a directory name.
        while (reader.ReadLine(line))
            if (!line.empty() && line.front() != ';') dirs.push_back(line);
    } catch (const VellumarError& e) {
        throw NotRun{ErrorBoxText(e.what())};
    }
    if (dirs.empty()) throw NotRun{"directory list file \"" + s.DirFile + "\" names no directory"};
    return dirs;
}

// A report file must be writable before the run starts, so that a run is not
// wasted on a report that cannot be kept.
void CheckReportPlace(const std::string& path) {
    if (path == "-") return;
    const size_t slash = path.rfind('/');
    // The slash is kept so that a file in the root does not give an empty name: "/r.json" gives
    // "/", "out/r.json" gives "out/" and "r.json" gives ".".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // Write access is asked of the directory, not of a report already there, because WriteReport
    // replaces the file instead of writing into it. A directory at the path itself is refused.
    if (IsDirectory(path) || ::access(dir.c_str(), W_OK) != 0)
        throw NotRun{"report file \"" + path + "\" cannot be written"};
}

bool WriteReport(const std::string& path, const std::string& json, StderrLines& lines) {
    if (path == "-") {
        // Standard output is buffered, so a full disk or a closed pipe may show only at the flush;
        // both results count.
        const bool ok =
            std::fwrite(json.data(), 1, json.size(), stdout) == json.size() && std::fflush(stdout) == 0;
        if (!ok) lines.Error("the report could not be written to standard output");
        return ok;
    }
    try {
        if (ReplaceFileAtomically(path, reinterpret_cast<const uint8_t*>(json.data()), json.size(),
                                  ".vellumar-report-"))
            return true;
        lines.Error("report file \"" + path + "\" cannot be written");
    } catch (const VellumarError& e) {
        lines.Error(ErrorBoxText(e.what()));
    }
    return false;
}

// Gives the word for the report's "ended" key. An interrupt outranks the run's own end, and no end
// at all means that PlanAndRun did not return one, through a failure or for want of work.
const char* EndedText(std::optional<RunEnd> end, bool interrupted) {
    if (interrupted) return "interrupted";
    if (!end) return "not started";
    switch (*end) {
        case RunEnd::NotStarted:
            return "not started";
        case RunEnd::Completed:
            return "completed";
        case RunEnd::Aborted:
            return "aborted";
        case RunEnd::Failed:
            return "failed";
    }
    return "failed";
}

class BatchRun {
  public:
    // Keeps a reference to the options, so they have to outlive the object. Members are
    // initialised in the order they are declared below, which lets boxes_ and status_ take lines_,
    // and log_ use options_.
    explicit BatchRun(const BatchOptions& o)
        : o_(o),
          lines_(stderr, IsCapableTerminal(STDERR_FILENO)),
          boxes_(lines_),
          status_(lines_, o.quiet ? ProgressMode::Never : o.progress),
          log_(o.log ? *o.log : CurrentSettingsPlace().LogPath(), options_.DebugMode) {}

    int Run() {
        const auto started = std::chrono::steady_clock::now();
        std::optional<RunEnd> end;
        int status = kExitSuccess;
        try {
            status = Prepare();
            // Success without work is a normal end: a settings listing, a configuration written by
            // itself, or a shard with no directory.
            if (status == kExitSuccess && hasWork_) {
                // Must come before PlanAndRun, whose InterruptWatch waits on the pipe that is
                // opened here.
                InstallInterruptHandlers();
                end = PlanAndRun();
                if (*end == RunEnd::NotStarted) ExplainFramingFiles();
                // Read once: a signal after the run changes nothing it did.
                interrupted_ = InterruptRequested();
                status_.Finish();
                status = StatusOf(*end);
            }
        } catch (const NotRun& failure) {
            lines_.Error(failure.message);
            status = kExitNotRun;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A report is written even for a run refused after its place was checked, for instance for
        // want of a directory. There is none when the refusal came earlier, as with a bad
        // configuration, or after a settings listing.
        if (o_.report && reportChecked_) {
            RunEnding ending{status, EndedText(end, interrupted_), lines_.Errors(), seconds, ShardText(),
                             origin_};
            // A lost report turns success into kExitFailed but leaves any other status alone: 1
            // stays 1.
            if (!WriteReport(*o_.report, ReportJson(report_, ending), lines_) && status == kExitSuccess)
                status = kExitFailed;
        }
        if (!o_.quiet && end && *end != RunEnd::NotStarted) {
            for (const std::string& line :
                 SummaryLines(report_, ClockText(static_cast<uint32_t>(seconds * 1000)), &origin_))
                lines_.Line(line);
            if (interrupted_) lines_.Line("interrupted: the page in hand was closed; run again to go on");
        }
        return status;
    }

  private:
    // The window's texts for a header or footer file that cannot be opened
    // name neither the file nor a way to give one.
    void ExplainFramingFiles() {
        // These point into settings_, so the names tested are those the plan was made from. When
        // both files can be read, the run was refused for another reason and nothing is added.
        const std::pair<const std::string*, const char*> files[] = {{&settings_.HeadFile, "header"},
                                                                    {&settings_.FootFile, "footer"}};
        for (const auto& [file, what] : files) {
            if (CanOpenForReading(*file)) continue;
            const std::string option = std::string("--") + what + " FILE";
            if (file->empty())
                lines_.Error(std::string("no ") + what +
                             " file is set: --theme modern or --theme classic gives " + "both, " + option +
                             " names your own");
            else
                lines_.Error(std::string("the ") + what + " file is \"" + *file + "\" (" + option +
                             " or --theme NAME names another)");
            return;  // the run stopped at the first of them
        }
    }

    // Everything before the run. kExitSuccess to go on (hasWork_ tells whether
    // there is anything to run).
    int Prepare() {
        settings_ = MakeSettings(o_, origin_);
        if (o_.decodeScale) settings_.DecodeScale = *o_.decodeScale;
        if (o_.listSettings) {
            const std::string listing = SettingsListing(settings_);
            std::fwrite(listing.data(), 1, listing.size(), stdout);
            return kExitSuccess;  // hasWork_ stays false: the list was the whole job
        }
        options_.AutoMode = true;
        options_.DebugMode = o_.debug || o_.log.has_value();
        // The window's log place may not be there yet (a first run of an installed program).
        if (o_.debug && !o_.log) CreateSettingsDirectory(CurrentSettingsPlace().dir);
        options_.Jobs = o_.jobs;
        if (o_.recursive || o_.indexesOnly) settings_.Recursive = true;
        options_.IndexesOnly = o_.indexesOnly;
        options_.ConverterTimeoutSeconds = o_.converterTimeout;
        // A directory another run works in is skipped and reported, not waited for.
        options_.SkipBusyDirectories = true;
        // The debug log's default place is the settings folder, which an
        // installed program makes on first use.
        if (o_.debug && !o_.log) CreateSettingsDirectory(CurrentSettingsPlace().dir);
        // Checked ahead of SaveConfiguration, so that a refused report path leaves no
        // configuration file behind.
        if (o_.report) CheckReportPlace(*o_.report);
        reportChecked_ = true;
        // Saved before the directories are looked at, so the file is written even when the run is
        // then refused.
        if (o_.saveConfig) SaveConfiguration(*o_.saveConfig);

        // Without this test WholeList would throw for want of a directory, although saving was all
        // that was asked.
        const bool noDirectoryNeeded =
            o_.saveConfig && o_.directories.empty() && !settings_.UseDirList && settings_.PicDir.empty();
        if (noDirectoryNeeded) return kExitSuccess;  // writing the file was the whole job
        std::vector<std::string> whole = WholeList(o_, settings_);
        // An empty list stands for PicDir. PicDir is still put into the list, so that the sharding
        // below has an entry to hand out, while useList_ remembers that the driver must be given
        // no list.
        useList_ = !whole.empty();
        if (!useList_) whole.push_back(settings_.PicDir);
        if (o_.shard && (settings_.Recursive || !settings_.SiteDir.empty())) {
            // The run shares out the trees' directories (a recursive run) or
            // the albums, named from the whole list (a site run), not the list.
            options_.ShardIndex = o_.shard->index;
            options_.ShardCount = o_.shard->count;
            list_ = std::move(whole);
        } else if (o_.shard) {
            // With PicDir alone the list has one entry, so a shard that is not given index 0 is
            // left with nothing. That is no error: Run then ends with success.
            for (size_t i : ShardIndexes(whole.size(), *o_.shard)) list_.push_back(whole[i]);
        } else {
            list_ = std::move(whole);
        }
        hasWork_ = !list_.empty();
        return kExitSuccess;
    }

    // The run on this thread; a first signal is its Abort, seen where the
    // run lets messages through.
    RunEnd PlanAndRun() {
        const std::optional<RunPlan> plan = PlanRun(settings_, options_, window_, boxes_);
        if (!plan) return RunEnd::NotStarted;
        RunContext ctx{*plan, state_, status_, boxes_, clock_, log_, &report_};
        // A signal ends a running converter at once, as Abort does in the window.
        std::stop_source stop;
        ctx.stop = stop.get_token();
        // Declared after stop, so it is destroyed first on every way out; destroying it ends and
        // joins its thread.
        const InterruptWatch watch(stop);
        // Called on this thread from ProgressStatus::ProcessMessages. aborting_ is set before
        // RequestStop, so the request goes out once even if messages are let through again during
        // it.
        status_.onProcessMessages = [this, &ctx] {
            if (InterruptRequested() && !state_.AbortRequested && !aborting_) {
                aborting_ = true;
                RequestStop(ctx);
            }
        };
        // The qualified name is needed, as the member Run hides the driver's function of the same
        // name.
        const RunEnd end = vellumar::Run(ctx, window_, useList_ ? &list_ : nullptr);
        // The callback holds a reference to ctx, which ends with this function, while status_
        // lives on.
        status_.onProcessMessages = nullptr;
        return end;
    }

    void SaveConfiguration(const std::string& path) {
        // The effective settings: with the clamps a run applies.
        TGallerySettings saved = settings_;
        try {
            for (const NumericClamp& clamp : kRunClamps) ApplyClamp(saved, clamp);
            // NotRun is no VellumarError, so this throw passes the handler below and keeps its own
            // text.
            if (!SaveConfig(path, saved))
                throw NotRun{"configuration file \"" + path + "\" cannot be written"};
        } catch (const VellumarError& e) {
            throw NotRun{"--save-config \"" + path + "\": " + ErrorBoxText(e.what())};
        }
    }

    int StatusOf(RunEnd end) {
        if (interrupted_) return kExitInterrupted;
        switch (end) {
            case RunEnd::NotStarted:
                return kExitNotRun;
            case RunEnd::Failed:
                return kExitFailed;
            case RunEnd::Completed:
            case RunEnd::Aborted:
                break;
        }
        // Completed and aborted runs are judged by what they left behind: one file moved aside or
        // one error shown is enough for kExitIncomplete.
        return report_.HasTroubles() || boxes_.Errors() > 0 ? kExitIncomplete : kExitSuccess;
    }

    std::string ShardText() const {
        if (!o_.shard) return "";
        return std::to_string(o_.shard->index) + "/" + std::to_string(o_.shard->count);
    }

    const BatchOptions& o_;
    StderrLines lines_;
    StderrBoxes boxes_;
    ProgressStatus status_;
    TGallerySettings settings_;
    SettingsOrigin origin_;
    TRunState state_;
    RunOptions options_;
    SteadyClock clock_;
    RunLog log_;
    RunReport report_;
    BatchWindow window_;
    std::vector<std::string> list_;
    bool useList_ = false;
    // Stays false on each early return of Prepare, which keeps Run from starting anything.
    bool hasWork_ = false;
    bool reportChecked_ = false;
    bool aborting_ = false;
    bool interrupted_ = false;  // a signal came during the run
};

}  // namespace

// Without options the parser has already settled the outcome, and its texts and status are passed
// on as they are.
int RunBatchProgram(const std::vector<std::string>& args) {
    const ParsedCommandLine parsed = ParseBatchCommandLine(args);
    if (!parsed.options) {
        std::fputs(parsed.out.c_str(), stdout);
        std::fputs(parsed.err.c_str(), stderr);
        return parsed.exitStatus;
    }
    // parsed stays alive until Run returns, which the reference kept in BatchRun needs.
    return BatchRun(*parsed.options).Run();
}

}  // namespace vellumar
