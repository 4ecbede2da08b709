/*
 * Turns the batch program's arguments into either a filled BatchOptions or a text and an exit
 * status to end with. DeclareOptions binds the options to the fields of one BatchOptions or, where
 * the typed word must be converted first, to local strings, and the CLI11 parse fills both.
 * ParseBatchCommandLine then checks and converts those strings, partly through ParseShard, and
 * hands the options over only after the last check. ShardIndexes is no part of parsing: it turns a
 * Shard into the list positions to run.
 */
#include "cli/batch_options.h"

#include <CLI/CLI.hpp>
#include <limits>

#include "app/command_line.h"
#include "cli/exit_status.h"
#include "cli/settings_listing.h"
#include "model/settings.h"
#include "model/settings_place.h"
#include "model/version.h"

namespace vellumar {

namespace {

constexpr const char* kDescription =
    "Makes HTML thumbnail galleries of picture directories, as the Vellumar window does, without\n"
    "a display. Directories given are run in order, like a directory list; with none, the settings'\n"
    "own PicDir or directory list are used.\n";

// Printed by --help below the options, with the settings place and the exit-status table added
// when the parser is built. Nothing in this file applies the precedence told here: each source is
// only kept in its own field, the --set values in the order typed.
constexpr const char* kFooter =
    "Settings come from --config FILE, else from the window's own vellumar.cfg when there is one, else\n"
    "from the built-in defaults (--no-config). --theme is applied next, then --header, --footer and\n"
    "--dir-list, then every --set in order. Names are those of the settings record (ThumbWidth,\n"
    "SQuality, LinkToHTML, ...), held to the limits of the window's fields; flags take on/off;\n"
    "--list-settings prints them all.\n"
    "A theme name (classic, modern) is looked up among the installed themes, or in the source tree\n"
    "of a program run where it was built; a path with a \"/\" (./mine) names a theme folder.\n"
    "\n"
    "Examples:\n"
    "  vellumar-batch --theme modern ~/Pictures/2024\n"
    "  vellumar-batch --header h.html --footer f.html ~/Pictures/2024\n"
    "  vellumar-batch -c site.cfg --set ThumbWidth=150 --report run.json\n"
    "  vellumar-batch -c site.cfg --dir-list dirs.txt --shard 2/4\n"
    "  vellumar-batch --theme modern --site ~/public/photos --originals hardlink ~/Pictures/*/\n";

// Every option of the program, in the order --help lists them. Options that
// other parts of the program add go here too, in their group.
void DeclareOptions(CLI::App& app, BatchOptions& o, std::string& progress, std::string& shard,
                    std::string& jobs, std::string& decodeScale, std::string& originals) {
    // CLI11 keeps references to the variables given here and writes to them during app.parse, so o
    // and the five strings must still exist at that point.
    app.add_option("PICTURE-DIR", o.directories, "Picture directories to run, in order");

    // The group text is the heading in --help; options given the same text are listed together
    // under it.
    const char* settings = "Settings";
    app.add_option("-c,--config", o.config, "Settings from this configuration file (the window's format)")
        ->type_name("FILE")
        ->group(settings);
    app.add_flag("--no-config", o.noConfig, "Start from the built-in defaults")->group(settings);
    app.add_option("--theme", o.theme,
                   "The pages' look: header, footer, link pages, templates and picture settings of a theme")
        ->type_name("NAME|DIR")
        ->group(settings);
    // A vector option would otherwise go on taking the words after it: in "--set ThumbWidth=150
    // pics", pics would become a second setting instead of a picture directory. The NAME=VALUE
    // text is not examined here.
    app.add_option("--set", o.sets, "Any setting by its name; repeatable")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false)
        ->group(settings);
    app.add_option("--header", o.header, "Header file of the pages (HeadFile)")
        ->type_name("FILE")
        ->group(settings);
    app.add_option("--footer", o.footer, "Footer file of the pages (FootFile)")
        ->type_name("FILE")
        ->group(settings);
    app.add_option("--dir-list", o.dirList, "Directory list file (DirFile, UseDirList on)")
        ->type_name("FILE")
        ->group(settings);
    app.add_option("--save-config", o.saveConfig, "Write the effective settings as a configuration file")
        ->type_name("FILE")
        ->group(settings);
    app.add_flag("--list-settings", o.listSettings,
                 "Print every setting --set takes: kind, accepted values, default and the value this run "
                 "would use; then end")
        ->group(settings);
    app.add_option("--date-format", o.dateFormat,
                   "How <DateTaken> writes the date (DateFormat; %Y-%m-%d %H:%M)")
        ->type_name("PATTERN")
        ->group(settings);
    app.add_option("--sort", o.sort,
                   "The order of a run's new pictures (SortOrder): by name, date taken, mtime")
        ->type_name("name|date|mtime")
        ->check(CLI::IsMember({"name", "date", "mtime"}))
        ->group(settings);
    app.add_flag("--reverse", o.sortReverse, "The order the other way round (SortReverse)")->group(settings);
    app.add_flag("--show-gps", o.showGps, "<GPS> and <GPSLink> show where a picture was taken (ShowGps)")
        ->group(settings);

    const char* run = "Run";
    app.add_flag("--recursive", o.recursive,
                 "Page every directory under the picture directories too, each an album, and give every "
                 "directory with albums in it an album index (Recursive)")
        ->group(run);
    app.add_flag("--indexes-only", o.indexesOnly,
                 "With --recursive: page nothing, write only the album indexes (the last step after "
                 "--shard runs)")
        ->group(run);
    app.add_option("--shard", shard,
                   "Run only the directories K, K+N, K+2N, ... of the list (1-based); with --recursive, of "
                   "the trees' directories, and no album index")
        ->type_name("K/N")
        ->group(run);
    // Bound to a string, not an int, so that JobsValue decides what counts as a number of jobs and
    // JobsError words the refusal.
    app.add_option("--jobs", jobs,
                   "Thumbnails made at once on worker threads, 1 to " + std::to_string(kMaxJobs) +
                       " (default: one per processor; 1: none)")
        ->type_name("N")
        ->group(run);
    // Bound straight to an int, so a word that is no number or lies outside 1 to 86400 already
    // fails in the parse. The empty description keeps CLI11 from adding its own range text to the
    // help line, which states the range itself.
    app.add_option("--converter-timeout", o.converterTimeout,
                   "Seconds the external converter may take for one picture before it is killed and the "
                   "picture counts as broken, 1 to 86400 (default 300)")
        ->type_name("S")
        ->check(CLI::Range(1, 86400).description(""))
        ->group(run);
    app.add_option("--decode-scale", decodeScale,
                   "exact: every picture decoded at full size (the default in place); fast: decoded "
                   "reduced to twice the outputs' size where the format allows (JPEG, WebP, a TIFF's "
                   "reduced copy, a HEIF thumbnail; the default of --site), a faster run whose "
                   "thumbnails differ slightly (DecodeScale)")
        ->type_name("MODE")
        ->check(CLI::IsMember({"exact", "fast"}))
        ->group(run);

    const char* site = "Site";
    app.add_option("--site", o.site,
                   "Write the galleries into OUT/<directory name>/, each picture directory only read")
        ->type_name("OUT")
        ->group(site);
    // This bound and the quality below are passed on as typed; the parser does not test them
    // against the form or range in their help texts.
    app.add_option("--large", o.large,
                   "Bound of the web-size copies the link pages show, never enlarged (default 2048)")
        ->type_name("W[xH]")
        ->group(site);
    app.add_option("--large-quality", o.largeQuality,
                   "JPEG quality of the web-size copies, 1 to 100 (default 85)")
        ->type_name("Q")
        ->group(site);
    // These words must match the entries of kOriginalsItems: one accepted here but absent there
    // would leave o.originals unset, with no error.
    app.add_option("--originals", originals,
                   "What the site carries of each original, linked from its link page (default none)")
        ->type_name("copy|hardlink|symlink|none")
        ->check(CLI::IsMember({"none", "copy", "hardlink", "symlink"}))
        ->group(site);
    app.add_flag("--verify", o.verify,
                 "A re-run also compares each picture's content (SHA-256), not only size and time")
        ->group(site);
    const char* output = "Output";
    app.add_option("--report", o.report, "JSON report of the run; - for standard output")
        ->type_name("FILE")
        ->group(output);
    app.add_flag("--debug", o.debug, "Write the debug log (the window's vellumar.log)")->group(output);
    app.add_option("--log", o.log, "Write the debug log to FILE")->type_name("FILE")->group(output);
    app.add_option("--progress", progress, "Progress line: auto (on a terminal), always, never")
        ->type_name("WHEN")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->group(output);
    app.add_flag("-q,--quiet", o.quiet, "No progress line and no summary; errors only")->group(output);
}

}  // namespace

// Splits at the first slash and takes both sides as plain decimal numbers: "2/4" gives index 2,
// count 4. A second slash, as in "1/2/3", lands in the right-hand part and is refused there as a
// non-digit.
std::optional<Shard> ParseShard(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    auto number = [](const std::string& digits) -> std::optional<int> {
        // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
        // overflow. The empty case refuses "/4" and "2/".
        if (digits.empty() || digits.size() > 9) return std::nullopt;
        int n = 0;
        for (char c : digits) {
            // Signs and spaces are refused too, so "+1/4" and "1 / 4" give nothing; leading zeros
            // pass, "02/4" being 2/4.
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    const std::optional<int> k = number(text.substr(0, slash));
    const std::optional<int> n = number(text.substr(slash + 1));
    // With K at least 1 and at most N, N is at least 1 as well, which ShardIndexes needs for its
    // step.
    if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
    return Shard{*k, *n};
}

// Needs index and count of at least 1, as ParseShard ensures; a count of 0 would never advance the
// loop. The shards 1/N to N/N together cover each position exactly once.
std::vector<size_t> ShardIndexes(size_t size, const Shard& shard) {
    std::vector<size_t> out;
    // For 10 items and shard 2/4, i takes 1, 5 and 9, the second, sixth and tenth items. A K
    // beyond the size gives an empty list.
    for (size_t i = static_cast<size_t>(shard.index) - 1; i < size; i += static_cast<size_t>(shard.count))
        out.push_back(i);
    return out;
}

// The caller tells the outcomes apart by options: set means run, empty means print out or err and
// end with exitStatus.
ParsedCommandLine ParseBatchCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    // The settings sections of the manual page and the README, as
    // scripts/update-settings-docs.sh writes them; not an option for users.
    if (args.size() == 2 && args[0] == "--settings-doc" && (args[1] == "man" || args[1] == "readme")) {
        // The exit status keeps its default of 0, and options stays empty, so the program ends
        // after printing.
        parsed.out = args[1] == "man" ? SettingsManualEntries() : SettingsReadmeTable();
        return parsed;
    }
    BatchOptions o;
    // CLI11 leaves a variable alone when its option is not given, so "auto" stands as the default,
    // and an empty string below means the option was absent.
    std::string progress = "auto";
    std::string shard;
    std::string jobs;
    std::string decodeScale;
    std::string originals;
    CLI::App app{kDescription, "vellumar-batch"};
    app.set_version_flag("-V,--version", "vellumar-batch " + VersionText(kProgramVersion));
    app.footer(std::string(kFooter) + "\n" + DescribeSettingsPlace(CurrentSettingsPlace()) + "\n\n" +
               kExitStatusTable);
    app.get_formatter()->column_width(28);
    DeclareOptions(app, o, progress, shard, jobs, decodeScale, originals);

    // CLI11 takes the arguments last to first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // Help and version requests also arrive as exceptions. Both types derive from
        // CLI::ParseError, so their handlers must stay ahead of the general one, or --help would
        // end as a bad option.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        parsed.out = app.help();
        parsed.exitStatus = kExitSuccess;
        return parsed;
    } catch (const CLI::CallForVersion& e) {
        // For this exception what() is the version text set above, while the help text has to be
        // asked of app.
        parsed.out = std::string(e.what()) + "\n";
        parsed.exitStatus = kExitSuccess;
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.err = std::string("vellumar-batch: ") + e.what() + " (see vellumar-batch --help)\n";
        parsed.exitStatus = kExitNotRun;
        return parsed;
    }
    if (o.config && o.noConfig) {
        parsed.err = "vellumar-batch: --config and --no-config exclude each other\n";
        parsed.exitStatus = kExitNotRun;
        return parsed;
    }
    if (!shard.empty()) {
        o.shard = ParseShard(shard);
        if (!o.shard) {
            parsed.err = "vellumar-batch: --shard takes K/N with 1 <= K <= N, not \"" + shard + "\"\n";
            parsed.exitStatus = kExitNotRun;
            return parsed;
        }
    }
    // The count catches an empty value that was really given, which the string alone cannot tell
    // from a missing option.
    if (!jobs.empty() || app.count("--jobs") > 0) {
        o.jobs = JobsValue(jobs);
        // A 0 from JobsValue is a refusal here. Without --jobs the field also stays 0, but then it
        // means one worker per usable processor.
        if (o.jobs == 0) {
            parsed.err = "vellumar-batch: " + JobsError(jobs) + "\n";
            parsed.exitStatus = kExitNotRun;
            return parsed;
        }
    }
    // Stays unset without the option, so "not given" remains distinct from an explicit exact,
    // which is 1. The membership check has already refused other words.
    if (!decodeScale.empty()) o.decodeScale = decodeScale == "fast" ? 2 : 1;
    if (!originals.empty()) {
        // The stored value is the word's position in kOriginalsItems, so reordering that list
        // changes the number an option stands for.
        for (size_t i = 0; i < kOriginalsItems.size(); ++i)
            if (originals == kOriginalsItems[i]) o.originals = static_cast<int>(i);
    }
    o.progress = progress == "always"  ? ProgressMode::Always
                 : progress == "never" ? ProgressMode::Never
                                       : ProgressMode::Auto;
    // The only place where options is set; each earlier return leaves it empty, so a refused
    // command line cannot start a run.
    parsed.options = std::move(o);
    return parsed;
}

}  // namespace vellumar
