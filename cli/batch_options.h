// The batch program's command line, parsed with CLI11. All options are
// declared in one table (DeclareOptions in batch_options.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/progress_status.h"

namespace vellumar {

struct Shard {
    int index = 1;  // K, 1-based
    int count = 1;  // N
};

struct BatchOptions {
    std::vector<std::string> directories;   // PICTURE-DIR..., in order
    std::optional<std::string> config;      // -c, --config FILE
    bool noConfig = false;                  // --no-config
    std::optional<std::string> theme;       // --theme NAME|DIR
    std::vector<std::string> sets;          // --set NAME=VALUE, in order
    std::optional<std::string> header;      // --header FILE (HeadFile)
    std::optional<std::string> footer;      // --footer FILE (FootFile)
    std::optional<std::string> dirList;     // --dir-list FILE (DirFile, UseDirList on)
    std::optional<std::string> saveConfig;  // --save-config FILE
    bool listSettings = false;              // --list-settings: print the settings and end
    std::optional<std::string> dateFormat;  // --date-format PATTERN (DateFormat)
    std::optional<std::string> sort;        // --sort name|date|mtime (SortOrder)
    bool sortReverse = false;               // --reverse (SortReverse on)
    bool showGps = false;                   // --show-gps (ShowGps on)
    std::optional<std::string> report;      // --report FILE, "-" for standard output
    bool debug = false;                     // --debug
    std::optional<std::string> log;         // --log FILE (debug log there)
    ProgressMode progress = ProgressMode::Auto;
    bool quiet = false;          // -q, --quiet
    bool recursive = false;      // --recursive (Recursive on)
    bool indexesOnly = false;    // --indexes-only: a recursive run that writes only the album indexes
    std::optional<Shard> shard;  // --shard K/N
    int jobs = 0;                // --jobs N: thumbnail workers; 0: one per usable processor
    int converterTimeout = 300;  // --converter-timeout S: the external converter is killed after S seconds
    std::optional<int> decodeScale;  // --decode-scale exact|fast: DecodeScale 1 or 2
    // Site mode.
    std::optional<std::string> site;          // --site OUT (SiteDir)
    std::optional<std::string> large;         // --large W[xH] (LargeSize)
    std::optional<std::string> largeQuality;  // --large-quality Q (LargeQuality)
    std::optional<int> originals;             // --originals copy|hardlink|symlink|none (Originals)
    bool verify = false;                      // --verify (VerifyContent)
};

struct ParsedCommandLine {
    std::optional<BatchOptions> options;  // set when the program is to run
    int exitStatus = 0;                   // otherwise: the status to end with
    std::string out;                      // text for standard output (--help, --version)
    std::string err;                      // one line for standard error (a bad option)
};

// args: the arguments after the program name.
ParsedCommandLine ParseBatchCommandLine(const std::vector<std::string>& args);

// "K/N" with 1 <= K <= N; nothing otherwise.
std::optional<Shard> ParseShard(const std::string& text);

// The positions K, K+N, K+2N, ... (1-based) of a list of size items, as 0-based indexes.
std::vector<size_t> ShardIndexes(size_t size, const Shard& shard);

}  // namespace vellumar
