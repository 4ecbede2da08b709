// RunPlan: everything a run is asked to do, as one immutable, typed value
// built once before the run from the settings (after the window's clamps) and
// the program's options. Every conversion of a setting text happens in
// BuildRunPlan, so a bad number stops the run before it starts, never in the
// middle of a pass; the pass, the pages, the link pages and the thumbnail
// paths read the plan, never a setting text that still has to be converted.
//
// To add a setting to the run:
//   1. add its typed field to RunPlan below (a number as a number, a choice
//      as an enum, an option of the program to RunOptions), with a comment;
//   2. convert it in BuildRunPlan (run_plan.cpp), throwing ConversionError
//      (or VellumarError) for a value the run cannot use;
//   3. read plan.YourField where the run needs it;
//   4. add a row to the plan's table test (tests/model/test_run_plan.cpp).
#pragma once

#include <cstdint>

#include "imaging/decode_scale.h"
#include "imaging/scale_quality.h"
#include "model/settings.h"

namespace vellumar {

// What the program (not the settings record) asks of a run: the command line
// of the window, the options of the batch program.
struct RunOptions {
    bool AutoMode = false;   // "/AUTO": the program runs unattended
    bool DebugMode = false;  // "/DEBUG": the log is written
    int32_t Jobs = 0;        // "--jobs N": thumbnail workers; 0: one per usable processor
    // A directory another run is working in is skipped (the batch program)
    // instead of waited for (the window).
    bool SkipBusyDirectories = false;
    int32_t ConverterTimeoutSeconds = 300;  // the external converter is killed after this long
    // A recursive run's share of the trees' directories ("--shard K/N": the
    // K-th, K+N-th, ...); a shard writes no album index, the run with
    // IndexesOnly writes them for all shards. A site run's share of its
    // albums, named from the whole list.
    int32_t ShardIndex = 1;
    int32_t ShardCount = 1;
    bool IndexesOnly = false;  // a recursive run that pages nothing and writes the album indexes

    bool operator==(const RunOptions&) const = default;
};

struct RunPlan {
    // The settings as the run was asked to use them: the templates, names,
    // paths and flags the pages write byte for byte. Numbers are read from the
    // typed fields below, not from these texts.
    TGallerySettings settings;
    RunOptions options;

    // The numbers of the main window, after its clamps.
    int32_t ThumbWidth = 100;
    int32_t ThumbHeight = 75;
    int32_t TextBoxHeight = 16;
    int32_t TextFontSize = 1;
    int32_t ThumbLine = 5;     // pictures per row, at least 1
    int32_t RowsPerPage = 10;  // rows per index page, at least 1
    int32_t JQuality = 80;     // as typed; JpegQualityByte makes it a libjpeg quality
    // The Advanced dialog's page number width, and the Options dialog's
    // smallest thumbnail (in bytes) that is not taken for a broken one.
    int32_t HTMLDigits = 5;
    int32_t BrokenThumbSize = 250;
    ScaleQuality Scaling = GoodFloat;  // an index outside the list: GoodFloat
    TextBoxCaseIndex TextBoxCase = CaseCapitalFirst;
    // DecodeScale: fast for 2, and for 0 (auto) in site mode; exact otherwise.
    DecodeScale Decoding = DecodeScale::Exact;

    // Site mode (SiteDir set; otherwise these keep their defaults and the
    // texts are not read): the web-size copies' bound and JPEG quality, and
    // what the site carries of the originals.
    int32_t LargeWidth = 2048;
    int32_t LargeHeight = 2048;
    int32_t LargeQuality = 85;
    OriginalsMode Originals = OriginalsNone;
};

// LargeSize: "W" (both sides W) or "WxH", each 16 to 16384; false otherwise.
bool ParseLargeSize(const std::string& text, int32_t& width, int32_t& height);

// The plan of a run over settings whose clamps have been applied. Throws
// ConversionError (the text of the first setting that does not convert, as
// the window's error box shows it), before anything of the run has happened.
RunPlan BuildRunPlan(const TGallerySettings& settings, const RunOptions& options = {});

}  // namespace vellumar
