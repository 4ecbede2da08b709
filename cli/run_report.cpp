/*
 * Keeps what a run did and gives it out in two forms, a JSON document for programs and summary
 * lines for a reader. The run's events arrive one by one, and those about a picture are stored as
 * a record under its directory; a site run also adds its albums. Nothing is counted on arrival:
 * Totals works the numbers out from the records, and HasTroubles, ReportJson and SummaryLines
 * build on it, so they agree with each other. The events of a directory belong between its start
 * and its finish. A new outcome needs its place in PictureJson, Totals and the summary.
 */
#include "cli/run_report.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "base/file_system.h"
#include "model/version.h"

namespace vellumar {

namespace {

// Keys in the order they are set, so that the report reads from the top down.
using json = nlohmann::ordered_json;

// Cuts dir off the front of path, and only there; any other path is returned whole. With dir
// "/p/a/", "/p/a/t/x.jpg" becomes "t/x.jpg". dir has to end with a slash, which the code below
// also relies on when it appends file names to it.
std::string RelativeTo(const std::string& dir, const std::string& path) {
    return path.rfind(dir, 0) == 0 ? path.substr(dir.size()) : path;
}

// These keys are part of the report's format, so programs that read it depend on their spelling. A
// value outside the enumeration comes out as "unreadable".
const char* ReasonKey(BrokenReason reason) {
    switch (reason) {
        case BrokenReason::Unreadable:
            return "unreadable";
        case BrokenReason::ThumbnailTooSmall:
            return "thumbnail_too_small";
        case BrokenReason::UnknownFormat:
            return "unknown_format";
    }
    return "unreadable";
}

// MovedToBroken has no key, since nothing was left; PictureJson asks only for the other places.
const char* LeftKey(BrokenPlace place) {
    switch (place) {
        case BrokenPlace::NameTakenInBroken:
            return "name_taken_in_broken";
        case BrokenPlace::MoveFailed:
            return "move_failed";
        case BrokenPlace::MoveBrokenOff:
            return "move_broken_off";
        case BrokenPlace::MovedToBroken:
            break;
    }
    return "";
}

const char* UnreadKey(UnreadReason reason) {
    switch (reason) {
        case UnreadReason::ReadError:
            return "read_error";
        case UnreadReason::Removed:
            return "removed";
        case UnreadReason::TooLarge:
            return "too_large";
    }
    return "read_error";
}

// Name and outcome come first, then the keys that belong to the outcome. "left_in_place" is shared
// by three kinds of record: a broken picture that was not moved, one whose converter did not start
// and one that could not be read; "left_because" tells them apart.
json PictureJson(const std::string& dir, const PictureRecord& p) {
    json j;
    j["name"] = p.name;
    switch (p.outcome) {
        case PictureRecord::Outcome::AlreadyDone:
            j["outcome"] = "already_done";
            break;
        case PictureRecord::Outcome::Paged:
            j["outcome"] = "paged";
            j["page"] = p.paged.Page;
            j["thumbnail"] = RelativeTo(dir, p.paged.ThumbnailPath);
            // The path above is written even when the thumbnail was not placed, and then another
            // file may be there, so a reader has to check this key before using the path.
            j["thumbnail_placed"] = p.paged.ThumbnailKept;
            j["file_bytes"] = p.fileBytes;
            j["thumbnail_bytes"] = p.thumbnailBytes;
            j["width"] = p.paged.PictureWidth;
            j["height"] = p.paged.PictureHeight;
            j["thumbnail_width"] = p.paged.ThumbnailWidth;
            j["thumbnail_height"] = p.paged.ThumbnailHeight;
            break;
        case PictureRecord::Outcome::Broken:
            j["outcome"] = p.broken.Place == BrokenPlace::MovedToBroken ? "moved_to_broken" : "left_in_place";
            j["reason"] = ReasonKey(p.broken.Reason);
            // Both failure keys are missing when no failure was recorded, so a reader has to allow
            // for that.
            if (p.broken.Failure.kind != FailureKind::None) {
                j["failure"] = FailureKindKey(p.broken.Failure.kind);
                j["failure_text"] = FailureReasonText(p.broken.Failure);
            }
            if (p.broken.Place != BrokenPlace::MovedToBroken) j["left_because"] = LeftKey(p.broken.Place);
            if (p.broken.MoveError != 0) j["move_error"] = std::strerror(p.broken.MoveError);
            j["file_bytes"] = p.fileBytes;
            break;
        case PictureRecord::Outcome::LeftOut:
            j["outcome"] = "left_out";
            j["in_the_way"] = RelativeTo(dir, p.leftOut.InTheWay);
            j["file_bytes"] = p.fileBytes;
            break;
        case PictureRecord::Outcome::NotConverted:
            j["outcome"] = "left_in_place";
            j["left_because"] = "converter_not_started";
            j["file_bytes"] = p.fileBytes;
            break;
        case PictureRecord::Outcome::NotAPicture:
            j["outcome"] = "not_a_picture";
            j["file_bytes"] = p.fileBytes;
            break;
        case PictureRecord::Outcome::RawShownAsJpeg:
            j["outcome"] = "shown_as_jpeg";
            j["jpeg"] = p.jpeg;
            j["file_bytes"] = p.fileBytes;
            break;
        case PictureRecord::Outcome::NotRead:
            j["outcome"] = "left_in_place";
            j["left_because"] = UnreadKey(p.unread.Reason);
            if (p.unread.Error != 0) j["read_error"] = std::strerror(p.unread.Error);
            j["file_bytes"] = p.fileBytes;
            break;
    }
    return j;
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

DirectoryRecord NewRecord(const std::string& dir) {
    DirectoryRecord record;
    record.path = dir;
    return record;
}

json AlbumsJson(const std::vector<SiteAlbumOutcome>& albums) {
    json out = json::array();
    for (const SiteAlbumOutcome& a : albums) {
        json leftOut = json::array();
        for (const BrokenPicture& p : a.LeftOut) {
            json picture = {{"name", p.Name}, {"reason", ReasonKey(p.Reason)}};
            if (p.Failure.kind != FailureKind::None) {
                picture["failure"] = FailureKindKey(p.Failure.kind);
                picture["failure_text"] = FailureReasonText(p.Failure);
            }
            leftOut.push_back(picture);
        }
        json album;
        album["album"] = a.Album;
        album["library"] = a.Library;
        album["written"] = a.Written;
        album["added"] = a.Added;
        album["updated"] = a.Updated;
        album["removed"] = a.Removed;
        album["left_out"] = leftOut;
        // Always present, as null when there was no error, unlike the failure keys of a picture.
        album["error"] = a.Error.empty() ? json() : json(a.Error);
        out.push_back(album);
    }
    return out;
}

// The summary of a site run: one line of totals, then every picture left
// out and every album not made.
std::vector<std::string> SiteSummaryLines(const std::vector<SiteAlbumOutcome>& albums,
                                          const std::string& elapsed) {
    size_t written = 0, added = 0, updated = 0, removed = 0, leftOut = 0, failed = 0;
    for (const SiteAlbumOutcome& a : albums) {
        written += a.Written ? 1 : 0;
        added += a.Added.size();
        updated += a.Updated.size();
        removed += a.Removed.size();
        leftOut += a.LeftOut.size();
        failed += a.Error.empty() ? 0 : 1;
    }
    // For three albums of which two were written and one failed, the line reads like "3 albums (2
    // written), 5 added, 0 updated, 0 removed, 1 left out, 1 album not made, time 00:00:12". The
    // failed count shows only when it is not zero.
    std::string first = Plural(static_cast<int>(albums.size()), "album", "albums") + " (" +
                        std::to_string(written) + " written), " + std::to_string(added) + " added, " +
                        std::to_string(updated) + " updated, " + std::to_string(removed) + " removed, " +
                        std::to_string(leftOut) + " left out";
    if (failed > 0) first += ", " + Plural(static_cast<int>(failed), "album", "albums") + " not made";
    std::vector<std::string> lines{first + ", time " + elapsed};
    for (const SiteAlbumOutcome& a : albums) {
        if (!a.Error.empty()) lines.push_back("  album not made: " + a.Album + ": " + a.Error);
        for (const BrokenPicture& p : a.LeftOut)
            lines.push_back("  left out: " + a.Library + p.Name + " (" + BrokenReasonText(p.Reason) +
                            (p.Failure.kind != FailureKind::None ? ": " + FailureReasonText(p.Failure) : "") +
                            ")");
    }
    return lines;
}

}  // namespace

// Finds the record that an event belongs to. Only the last record is looked at, and a new one is
// opened when there is none, when its path differs or when it is finished. An event for a
// directory that was never started therefore still gets a record, while events of two directories
// in turn, A, B, A, would make three records.
DirectoryRecord& RunReport::Current(const std::string& dir) {
    if (dirs_.empty() || dirs_.back().path != dir || dirs_.back().finished) {
        dirs_.push_back(NewRecord(dir));
    }
    return dirs_.back();
}

// The path is not kept: the mark waits for the next DirectoryStarted, so it must come just before
// the start of the directory it is about.
void RunReport::DirectoryMissing(const std::string&) { missingPending_ = true; }

// Opens a record without asking Current, so a directory that is started twice in a run gets two
// records. Clearing the mark keeps the next directory from being reported missing too.
void RunReport::DirectoryStarted(const std::string& dir) {
    dirs_.push_back(NewRecord(dir));
    dirs_.back().missing = missingPending_;
    missingPending_ = false;
}

// No size is read for a picture that was done before, and its report entry has no file_bytes.
void RunReport::PictureAlreadyDone(const std::string& dir, const std::string& name) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::AlreadyDone;
    p.name = name;
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::PicturePaged(const std::string& dir, const PagedPicture& picture) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::Paged;
    p.name = picture.Name;
    p.paged = picture;
    // Read now, while the file is where the event says; by the time the report is written it may
    // be gone or changed.
    p.fileBytes = FileSizeOrMinusOne(dir + picture.Name);
    // When the thumbnail was not placed, a file at that path is another one and its size would
    // mislead.
    if (picture.ThumbnailKept) p.thumbnailBytes = FileSizeOrMinusOne(picture.ThumbnailPath);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::PictureBroken(const std::string& dir, const BrokenPicture& picture) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::Broken;
    p.name = picture.Name;
    p.broken = picture;
    const bool moved = picture.Place == BrokenPlace::MovedToBroken;
    // A moved picture is measured at its new place, dir + "broken/" + name, so this event must
    // come after the move.
    p.fileBytes = FileSizeOrMinusOne(dir + (moved ? "broken/" : "") + picture.Name);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::PictureLeftOut(const std::string& dir, const LeftOutPicture& picture) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::LeftOut;
    p.name = picture.Name;
    p.leftOut = picture;
    p.fileBytes = FileSizeOrMinusOne(dir + picture.Name);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::PictureLeftInPlace(const std::string& dir, const std::string& name) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::NotConverted;
    p.name = name;
    p.fileBytes = FileSizeOrMinusOne(dir + name);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::NotAPicture(const std::string& dir, const std::string& name) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::NotAPicture;
    p.name = name;
    p.fileBytes = FileSizeOrMinusOne(dir + name);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::PictureNotRead(const std::string& dir, const UnreadPicture& picture) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::NotRead;
    p.name = picture.Name;
    p.unread = picture;
    p.fileBytes = FileSizeOrMinusOne(dir + picture.Name);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::RawShownAsJpeg(const std::string& dir, const std::string& raw, const std::string& jpeg) {
    PictureRecord p;
    p.outcome = PictureRecord::Outcome::RawShownAsJpeg;
    // The record stands under the raw file's name and has that file's size; the JPEG is only
    // named.
    p.name = raw;
    p.jpeg = jpeg;
    p.fileBytes = FileSizeOrMinusOne(dir + raw);
    Current(dir).pictures.push_back(std::move(p));
}

void RunReport::DirectoryBusy(const std::string& dir) { Current(dir).busy = true; }

void RunReport::PageCreated(const std::string& dir, const std::string& page) {
    Current(dir).pages.push_back(page);
}

// Closes the record: a later event for the same path opens another one. Finishing a directory that
// has no open record adds an empty one.
void RunReport::DirectoryFinished(const std::string& dir) { Current(dir).finished = true; }

// Counted afresh from the records on each call. Missing and busy directories are part of the
// directories count as well, and a paged picture whose thumbnail was not placed adds to two
// counts. Albums are not in these totals.
RunTotals RunReport::Totals() const {
    RunTotals t;
    for (const DirectoryRecord& d : dirs_) {
        ++t.directories;
        if (d.missing) ++t.directoriesMissing;
        if (d.busy) ++t.directoriesBusy;
        t.pagesCreated += static_cast<int>(d.pages.size());
        for (const PictureRecord& p : d.pictures) {
            switch (p.outcome) {
                case PictureRecord::Outcome::Paged:
                    ++t.picturesPaged;
                    if (!p.paged.ThumbnailKept) ++t.thumbnailsNotPlaced;
                    break;
                case PictureRecord::Outcome::AlreadyDone:
                    ++t.picturesAlreadyDone;
                    break;
                case PictureRecord::Outcome::Broken:
                    if (p.broken.Place == BrokenPlace::MovedToBroken)
                        ++t.movedToBroken;
                    else
                        ++t.leftInPlace;
                    break;
                case PictureRecord::Outcome::LeftOut:
                    ++t.leftOut;
                    break;
                case PictureRecord::Outcome::NotConverted:
                case PictureRecord::Outcome::NotRead:
                    ++t.leftInPlace;
                    break;
                case PictureRecord::Outcome::NotAPicture:
                    ++t.notPictures;
                    break;
                case PictureRecord::Outcome::RawShownAsJpeg:
                    ++t.rawShownAsJpeg;
                    break;
            }
        }
    }
    return t;
}

void RunReport::SiteAlbumFinished(const SiteAlbumOutcome& album) { albums_.push_back(album); }

// Feeds the exit status: true leads to kExitIncomplete unless the run failed, was interrupted or
// did not start. Files that are no pictures, raw files shown by their JPEG and pictures done
// before do not count as trouble.
bool RunReport::HasTroubles() const {
    const RunTotals t = Totals();
    for (const SiteAlbumOutcome& a : albums_)
        if (!a.Error.empty() || !a.LeftOut.empty()) return true;
    return t.directoriesMissing + t.directoriesBusy + t.movedToBroken + t.leftInPlace +
               t.thumbnailsNotPlaced + t.leftOut >
           0;
}

// A value that does not apply, such as the shard of an unsharded run, is written as null and not
// left out; "albums" is the one top-level key that can be missing, when there are none.
std::string ReportJson(const RunReport& report, const RunEnding& ending) {
    const RunTotals t = report.Totals();
    json j;
    j["program"] = "vellumar-batch";
    j["version"] = VersionText(kProgramVersion);
    j["exit_status"] = ending.exitStatus;
    j["ended"] = ending.ended;
    j["errors"] = ending.errors;
    j["elapsed_seconds"] = ending.elapsedSeconds;
    j["shard"] = ending.shard.empty() ? json() : json(ending.shard);
    const SettingsOrigin& o = ending.settings;
    const char* from = o.from == SettingsOrigin::From::ConfigFile       ? "config_file"
                       : o.from == SettingsOrigin::From::WindowSettings ? "window_settings"
                                                                        : "defaults";
    j["settings"] = {{"from", from},
                     {"path", o.from == SettingsOrigin::From::Defaults ? json() : json(o.path)},
                     {"theme", o.theme.empty() ? json() : json(o.theme)}};
    j["totals"] = {
        {"directories", t.directories},
        {"directories_missing", t.directoriesMissing},
        {"directories_busy", t.directoriesBusy},
        {"pages_created", t.pagesCreated},
        {"pictures_paged", t.picturesPaged},
        {"pictures_already_done", t.picturesAlreadyDone},
        {"moved_to_broken", t.movedToBroken},
        {"left_in_place", t.leftInPlace},
        {"thumbnails_not_placed", t.thumbnailsNotPlaced},
        {"left_out", t.leftOut},
        {"not_pictures", t.notPictures},
        {"raw_shown_as_jpeg", t.rawShownAsJpeg},
    };
    json dirs = json::array();
    for (const DirectoryRecord& d : report.Directories()) {
        json pictures = json::array();
        for (const PictureRecord& p : d.pictures) pictures.push_back(PictureJson(d.path, p));
        dirs.push_back({{"path", d.path},
                        {"missing", d.missing},
                        {"busy", d.busy},
                        {"pages_created", d.pages},
                        {"pictures", pictures}});
    }
    j["directories"] = dirs;
    if (!report.Albums().empty()) j["albums"] = AlbumsJson(report.Albums());
    // Indented by two, with UTF-8 left as it is rather than escaped. File names need not be valid
    // UTF-8: with the replace handler a bad byte becomes the replacement character, where the
    // default handler would throw and the report would be lost.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Makes one line such as "settings: -c my.conf, theme modern". For the defaults, noConfig tells
// whether the saved settings were skipped by option or there were none to use.
std::string SettingsOriginText(const SettingsOrigin& origin) {
    std::string text = "settings: ";
    switch (origin.from) {
        case SettingsOrigin::From::ConfigFile:
            text += "-c " + origin.path;
            break;
        case SettingsOrigin::From::WindowSettings:
            text += "the window's saved settings " + origin.path;
            break;
        case SettingsOrigin::From::Defaults:
            text +=
                origin.noConfig ? "built-in defaults (--no-config)" : "built-in defaults (no saved settings)";
            break;
    }
    return text + (origin.theme.empty() ? ", no theme" : ", theme " + origin.theme);
}

std::vector<std::string> SummaryLines(const RunReport& report, const std::string& elapsed,
                                      const SettingsOrigin* origin) {
    // A run with albums is summed up by its albums alone; its directory records appear only in the
    // JSON report.
    if (!report.Albums().empty()) {
        std::vector<std::string> lines = SiteSummaryLines(report.Albums(), elapsed);
        // The origin goes second, below the totals. SiteSummaryLines always returns its totals
        // line, so begin() + 1 is valid.
        if (origin != nullptr) lines.insert(lines.begin() + 1, "  " + SettingsOriginText(*origin));
        return lines;
    }
    const RunTotals t = report.Totals();
    std::vector<std::string> lines;
    // Directories, new pages, paged pictures and the moved count are shown even when zero; the
    // rest appear only above zero. Missing directories and thumbnails not placed have no count
    // here, only lines of their own below, and raw files shown as JPEG are found only in the JSON
    // report.
    std::string first = Plural(t.directories, "directory", "directories") + ", " +
                        Plural(t.pagesCreated, "new page", "new pages") + ", " +
                        Plural(t.picturesPaged, "picture paged", "pictures paged");
    if (t.picturesAlreadyDone > 0) first += ", " + std::to_string(t.picturesAlreadyDone) + " already done";
    first += ", " + std::to_string(t.movedToBroken) + " moved to broken/";
    if (t.leftInPlace > 0) first += ", " + std::to_string(t.leftInPlace) + " left in place";
    if (t.leftOut > 0) first += ", " + std::to_string(t.leftOut) + " left out";
    if (t.notPictures > 0)
        first += ", " + Plural(t.notPictures, "file", "files") + " not a picture (left alone)";
    if (t.directoriesBusy > 0)
        first += ", " + Plural(t.directoriesBusy, "directory", "directories") + " skipped";
    first += ", time " + elapsed;
    lines.push_back(first);
    if (origin != nullptr) lines.push_back("  " + SettingsOriginText(*origin));
    for (const DirectoryRecord& d : report.Directories()) {
        if (d.missing) lines.push_back("  missing directory: " + d.path);
        if (d.busy) lines.push_back("  skipped (another run is working there): " + d.path);
        for (const PictureRecord& p : d.pictures) {
            if (p.outcome == PictureRecord::Outcome::Paged && !p.paged.ThumbnailKept)
                lines.push_back("  thumbnail not placed (a file is in the way): " + p.paged.ThumbnailPath);
            if (p.outcome == PictureRecord::Outcome::LeftOut)
                lines.push_back("  left out (not a file at its name): " + d.path + p.name + " (" +
                                p.leftOut.InTheWay + ")");
            if (p.outcome == PictureRecord::Outcome::NotConverted)
                lines.push_back("  left in place: " + d.path + p.name + " (the converter cannot be started)");
            if (p.outcome == PictureRecord::Outcome::NotRead) {
                std::string line =
                    "  left in place: " + d.path + p.name + " (" + UnreadReasonText(p.unread.Reason);
                // The system's reason is added to a read error alone, while the JSON report writes
                // any error number that is not zero.
                if (p.unread.Reason == UnreadReason::ReadError && p.unread.Error != 0)
                    line += std::string(": ") + std::strerror(p.unread.Error);
                lines.push_back(line + ")");
            }
            if (p.outcome != PictureRecord::Outcome::Broken) continue;
            std::string line =
                p.broken.Place == BrokenPlace::MovedToBroken ? "  moved to broken/: " : "  left in place: ";
            // The parts build up as reason, place and move error inside the brackets, with the
            // failure after them: "(reason; place: error): failure". A picture that was moved has
            // no place part.
            line += d.path + p.name + " (" + BrokenReasonText(p.broken.Reason);
            if (p.broken.Place != BrokenPlace::MovedToBroken)
                line += std::string("; ") + BrokenPlaceText(p.broken.Place);
            if (p.broken.MoveError != 0) line += std::string(": ") + std::strerror(p.broken.MoveError);
            line += ")";
            if (p.broken.Failure.kind != FailureKind::None)
                line += ": " + FailureReasonText(p.broken.Failure);
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace vellumar
