/*
 * Checks how BuildRunPlan turns the gallery settings, whose numbers are typed texts, into the
 * values a run works with. Each row starts from default settings, changes a field or two, builds
 * the plan and tests the result. Choices outside their lists fall back to a usable value, whereas
 * a text that is no number ends the build with a ConversionError. The run options pass through
 * beside the settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "model/run_plan.h"
#include "model/settings.h"

namespace vellumar {
namespace {

// Every number of the plan is read from its setting's text once, here.
TEST(RunPlan, TextsBecomeNumbersAndChoicesBecomeEnums) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so a row must not capture
        // anything. The check gives back a single bool, so a failure shows the row's name but not
        // which field differed.
        void (*set)(TGallerySettings&);
        bool (*holds)(const RunPlan&);
    };
    // The decode scale rows belong together: 1 gives Exact and 2 gives Fast, and the default
    // depends on SiteDir, Exact when it is unset and Fast when it is "/site". An explicit 1 wins
    // over SiteDir, and 7 falls back to Exact.
    const Case cases[] = {
        {"defaults", [](TGallerySettings&) {},
         [](const RunPlan& p) {
             return p.ThumbWidth == 100 && p.ThumbHeight == 75 && p.TextBoxHeight == 16 &&
                    p.TextFontSize == 1 && p.ThumbLine == 5 && p.RowsPerPage == 10 && p.JQuality == 80 &&
                    p.HTMLDigits == 5 && p.BrokenThumbSize == 250 && p.Scaling == GoodFloat &&
                    p.TextBoxCase == CaseCapitalFirst && p.Decoding == DecodeScale::Exact;
         }},
        {"leading zeros and a sign", [](TGallerySettings& s) { s.ThumbWidth = "0120", s.RowsPerPage = "+3"; },
         [](const RunPlan& p) { return p.ThumbWidth == 120 && p.RowsPerPage == 3; }},
        {"digits and broken size",
         [](TGallerySettings& s) { s.HTMLDigits = "12", s.BrokenThumbSize = "9999"; },
         [](const RunPlan& p) { return p.HTMLDigits == 12 && p.BrokenThumbSize == 9999; }},
        {"largest number", [](TGallerySettings& s) { s.JQuality = "2147483647"; },
         [](const RunPlan& p) { return p.JQuality == 2147483647; }},
        {"choices in the lists",
         [](TGallerySettings& s) { s.SQuality = AverageInteger, s.TextBoxCase = CaseUpper; },
         [](const RunPlan& p) { return p.Scaling == AverageInteger && p.TextBoxCase == CaseUpper; }},
        // An index a damaged file gave (or -1, no item): the thumbnail paths'
        // filter, and the name left as it is.
        {"choices outside the lists", [](TGallerySettings& s) { s.SQuality = 5, s.TextBoxCase = -1; },
         [](const RunPlan& p) { return p.Scaling == GoodFloat && p.TextBoxCase == CaseUnchanged; }},
        {"the fast decode scale", [](TGallerySettings& s) { s.DecodeScale = 2; },
         [](const RunPlan& p) { return p.Decoding == DecodeScale::Fast; }},
        {"the exact decode scale", [](TGallerySettings& s) { s.DecodeScale = 1; },
         [](const RunPlan& p) { return p.Decoding == DecodeScale::Exact; }},
        {"auto: fast in site mode", [](TGallerySettings& s) { s.SiteDir = "/site"; },
         [](const RunPlan& p) { return p.Decoding == DecodeScale::Fast; }},
        {"exact in site mode when asked", [](TGallerySettings& s) { s.SiteDir = "/site", s.DecodeScale = 1; },
         [](const RunPlan& p) { return p.Decoding == DecodeScale::Exact; }},
        {"a decode scale outside the list: exact", [](TGallerySettings& s) { s.DecodeScale = 7; },
         [](const RunPlan& p) { return p.Decoding == DecodeScale::Exact; }},
        {"texts kept as typed",
         [](TGallerySettings& s) { s.ThumbWidth = "064", s.PictureEdit = "<PicName>"; },
         [](const RunPlan& p) {
             // The plan carries the settings along unconverted, so "064" keeps its leading zero
             // here.
             return p.settings.ThumbWidth == "064" && p.settings.PictureEdit == "<PicName>";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGallerySettings s;
        c.set(s);
        EXPECT_TRUE(c.holds(BuildRunPlan(s)));
    }
}

TEST(RunPlan, OptionsAreCarriedAsGiven) {
    RunOptions o;
    o.AutoMode = true;
    o.DebugMode = true;
    o.Jobs = 3;
    o.SkipBusyDirectories = true;
    o.ConverterTimeoutSeconds = 7;
    // The options are compared as a whole, so the fields not set above must arrive with their
    // defaults too.
    EXPECT_EQ(BuildRunPlan(TGallerySettings{}, o).options, o);
}

// A text that is no number stops the plan, with the text the error box shows;
// of several, the first in the order the run meets them.
TEST(RunPlan, TextsThatAreNoNumberAreRefused) {
    struct Case {
        const char* what;
        void (*set)(TGallerySettings&);
        const char* text;  // the text the error carries
    };
    // The parser takes "0120" and "+3" but no blank in front, no letter behind and no sign without
    // digits. 2147483648 is one more than the largest value accepted above. In the last row
    // RowsPerPage is met before HTMLDigits, so the error carries "x".
    const Case cases[] = {
        {"letters", [](TGallerySettings& s) { s.ThumbHeight = "7a"; }, "7a"},
        {"empty", [](TGallerySettings& s) { s.HTMLDigits = ""; }, ""},
        {"blank", [](TGallerySettings& s) { s.TextFontSize = " 1"; }, " 1"},
        {"too large", [](TGallerySettings& s) { s.BrokenThumbSize = "2147483648"; }, "2147483648"},
        {"sign alone", [](TGallerySettings& s) { s.ThumbLine = "-"; }, "-"},
        {"first of two", [](TGallerySettings& s) { s.RowsPerPage = "x", s.HTMLDigits = "y"; }, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGallerySettings s;
        c.set(s);
        try {
            BuildRunPlan(s);
            // Reached only when the build did not throw. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            // Comparing with an error built from the same text ties the test to the text carried,
            // not to the wording around it.
            EXPECT_EQ(std::string(e.what()), ConversionError(c.text).what());
        }
    }
}

}  // namespace
}  // namespace vellumar
