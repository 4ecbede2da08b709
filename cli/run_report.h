// What a batch run did, directory by directory and picture by picture, as the
// pass told it: the JSON report of "--report" and the summary on standard
// error are made from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/pass_observer.h"

namespace vellumar {

struct PictureRecord {
    // NotConverted: left in place, new for a later run, because the external
    // converter cannot be started. NotAPicture: left in place, a file that
    // does not claim to be a picture.
    // NotRead: left in place, new for a later run, because it could not be
    // read, was removed, or is too large (unread says which).
    // RawShownAsJpeg: a RAW file left in place, shown as the JPEG beside it (jpeg).
    enum class Outcome {
        Paged,
        AlreadyDone,
        Broken,
        LeftOut,
        NotConverted,
        NotAPicture,
        NotRead,
        RawShownAsJpeg
    };
    Outcome outcome = Outcome::Paged;
    std::string name;
    PagedPicture paged;      // Paged
    BrokenPicture broken;    // Broken
    LeftOutPicture leftOut;  // LeftOut
    UnreadPicture unread;    // NotRead
    std::string jpeg;        // RawShownAsJpeg
    int64_t fileBytes = -1;
    int64_t thumbnailBytes = -1;
};

struct DirectoryRecord {
    std::string path;  // ends with "/"
    bool missing = false;
    bool busy = false;  // skipped: another run is working in it
    bool finished = false;
    std::vector<std::string> pages;  // created, in order
    std::vector<PictureRecord> pictures;
};

struct RunTotals {
    int directories = 0;
    int directoriesMissing = 0;
    int directoriesBusy = 0;
    int pagesCreated = 0;
    int picturesPaged = 0;
    int picturesAlreadyDone = 0;
    int movedToBroken = 0;
    int leftInPlace = 0;
    int thumbnailsNotPlaced = 0;
    int leftOut = 0;  // not a regular file at the picture's thumbnail or link-page name
    int notPictures = 0;
    int rawShownAsJpeg = 0;
};

class RunReport : public PassObserver {
  public:
    void DirectoryStarted(const std::string& dir) override;
    void DirectoryMissing(const std::string& dir) override;
    void PictureAlreadyDone(const std::string& dir, const std::string& name) override;
    void PicturePaged(const std::string& dir, const PagedPicture& picture) override;
    void PictureBroken(const std::string& dir, const BrokenPicture& picture) override;
    void PictureLeftOut(const std::string& dir, const LeftOutPicture& picture) override;
    void PictureLeftInPlace(const std::string& dir, const std::string& name) override;
    void NotAPicture(const std::string& dir, const std::string& name) override;
    void RawShownAsJpeg(const std::string& dir, const std::string& raw, const std::string& jpeg) override;
    void PictureNotRead(const std::string& dir, const UnreadPicture& picture) override;
    void DirectoryBusy(const std::string& dir) override;
    void PageCreated(const std::string& dir, const std::string& page) override;
    void DirectoryFinished(const std::string& dir) override;
    void SiteAlbumFinished(const SiteAlbumOutcome& album) override;

    const std::vector<DirectoryRecord>& Directories() const { return dirs_; }
    // Site mode: every album, in the order they were done.
    const std::vector<SiteAlbumOutcome>& Albums() const { return albums_; }
    RunTotals Totals() const;
    // Something the exit status must tell: a picture moved aside, left or
    // left out, a thumbnail not put in place, a directory missing or skipped,
    // a site album not made or a picture left out of one. A file that is not
    // a picture is none of these.
    bool HasTroubles() const;

  private:
    DirectoryRecord& Current(const std::string& dir);

    std::vector<DirectoryRecord> dirs_;
    std::vector<SiteAlbumOutcome> albums_;
    bool missingPending_ = false;
};

// How the run ended, for the report.
// Where a run's settings came from, and the theme they name.
struct SettingsOrigin {
    enum class From { ConfigFile, WindowSettings, Defaults };
    From from = From::Defaults;
    std::string path;       // the file for ConfigFile and WindowSettings; for Defaults the window's
                            // settings file that was passed over or not there (may be empty)
    bool noConfig = false;  // Defaults because of --no-config
    std::string theme;      // the Theme setting: a name, a folder, or empty for none
};

// "settings: -c site.cfg, theme modern", "settings: the window's saved
// settings /home/ana/.config/vellumar/vellumar.cfg, no theme", "settings:
// built-in defaults (--no-config), theme classic".
std::string SettingsOriginText(const SettingsOrigin& origin);

struct RunEnding {
    int exitStatus = 0;
    std::string ended;  // "completed", "aborted", "interrupted", "failed", "not started"
    std::vector<std::string> errors;
    double elapsedSeconds = 0;
    std::string shard;  // "K/N", or empty
    SettingsOrigin settings;
};

// The report as JSON text (two-space indent, one final line break). Bytes of
// names that are not UTF-8 show as U+FFFD.
std::string ReportJson(const RunReport& report, const RunEnding& ending);

// The summary lines: totals first, then the settings' origin (when given),
// then every file moved or left with its reason, every picture left out,
// every thumbnail not placed and every missing directory.
std::vector<std::string> SummaryLines(const RunReport& report, const std::string& elapsed,
                                      const SettingsOrigin* origin = nullptr);

}  // namespace vellumar
