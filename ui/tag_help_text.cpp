/*
 * Keeps the help text as one constant table, fixed at compile time, and offers it in two forms: a
 * reference to the table itself, or a single string joined from it on request. Both forms read the
 * same entries, so an edit to the table reaches both in the same order. Nothing here changes at
 * run time, so the calls need no set order.
 */
#include "ui/tag_help_text.h"

namespace vellumar {

namespace {

constexpr std::string_view kRule =
    "------------------------------------------------------------------------------";
// Stops the build if an edit changes the number of dashes; size() leaves out the literal's closing
// null.
static_assert(kRule.size() == 78);

// The views refer to string literals, which last as long as the program. Keep the comma after each
// entry: without it the compiler silently joins two neighbouring literals into one entry and the
// later ones move up.
constexpr std::array<std::string_view, kTagHelpLineCount> kLines = {
    kRule,
    "  The Special HTML Tags",
    kRule,
    "/ <ThumbBoxHeight>  /",
    "Height of the thumbnail box as defined by the thumbnail height setting.",
    "",
    "/ <ThumbBoxWidth> /",
    "Width of the thumbnail box as defined by the thumbnail width setting.",
    "",
    "/ <PicWidth> /",
    "Width in pixels of the source image",
    "",
    "/ <PicHeight> /",
    "Height in pixels of the source image",
    "",
    "/ <ThumbWidth> /",
    "Width in pixels of created thumbnail",
    "",
    "/ <ThumbHeight> /",
    "Height in pixels of created thumbnail",
    "",
    "/ <PicName> /",
    "The Picture file name.",
    "",
    "/ <ThumbName> /",
    "The Thumbnail file name.",
    "",
    "/ <DisplayLink> /",
    "Used to ensure correct linking to picture, whether linking",
    "to the actual image file or an HTML file.  This tag is converted",
    "to the actual image file name if no HTML linking is used, or",
    "to the HTML file used to display the image if HTML linking is used.",
    "",
    "/ <PicLink> /",
    "Link to the actual image file, should only be used within",
    "the 'HTML File Image Link' field in the advanced menu or",
    "path will be incorrect.",
    "",
    "/ <PageLink> /",
    "This tag can only be used within the HTML pages created to display",
    "the images when linking to HTML is enabled.  It gives you a link",
    "to the sending page which can later be used to create a 'back'",
    "button.",
    "",
    "/ <TextBoxHeight> /",
    "The height in pixels of the Text Box as defined by the",
    "Text Box Height setting.",
    "",
    "/ <FontSize> /",
    "The Text Box font size as defined in the Text Box settings.",
    "",
    "/ <PicSize> /",
    "The picture size in KB.",
    "",
    "/ <PicSizeBlock> /",
    "The HTML Picture Size (in KB) code as defined by the",
    "Picture Size Block.  This code is enabled/disabled",
    "according to the 'include file size in textbox' setting.",
    "",
    "/ <PicRezBlock> /",
    "The HTML Picture Resolution code as defined by the",
    "Picture Resolution Block. This code is enabled/disabled",
    "according to the 'include resolution in textbox' setting.",
};

}  // namespace

const std::array<std::string_view, kTagHelpLineCount>& TagHelpLines() { return kLines; }

std::string TagHelpText() {
    std::string text;
    for (size_t i = 0; i < kLines.size(); ++i) {
        // The break goes before each entry except the first, so "a", "", "b" gives "a\n\nb" and an
        // empty entry shows as a blank line.
        if (i > 0) text += '\n';
        text += kLines[i];
    }
    return text;
}

}  // namespace vellumar
