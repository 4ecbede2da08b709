// Template tag expansion: the one-line templates of the Advanced dialog with
// their <Tags> replaced by the values of a picture, the settings and the page.
#pragma once

#include <cstdint>
#include <string>

#include "gallery/picture_index.h"

namespace vellumar {

struct TGallerySettings;

struct TagContext {
    const TGallerySettings& settings;
    PictureEntry picture;      // the current picture
    std::string pictureName;   // its name as the caller decides: listed, or ApplyTextBoxCase'd
    std::string pageFileName;  // the index page being written, e.g. "page00001.html"
    int row = 0;               // the picture's row on the index page; 0, the first, is shown at once
};

// The template with its tags replaced; withBlocks also expands <PicRezBlock>
// and <PicSizeBlock>.
std::string ExpandTags(const std::string& templ, bool withBlocks, const TagContext& ctx);

// Replaces the first occurrence of tag (given in lower case, matched in any
// case) in text with value; text is unchanged when tag does not occur.
std::string ReplaceTag(const std::string& text, const std::string& tag, const std::string& value);

// Replaces, in one pass, every occurrence of tag (lower case, matched in any
// case) that text holds; the values put in are not searched again, so a value
// holding the tag cannot make the replacement go on for ever.
std::string ReplaceEveryTag(const std::string& text, const std::string& tag, const std::string& value);

// text with "&", "<", ">", '"' and "'" as character references, so that it
// can stand in an element or an attribute of a page.
std::string EscapeHtml(const std::string& text);

// A video's duration as the <Duration> tag shows it: minutes and seconds,
// "m:ss" (seconds rounded down; minutes go on past 59); empty when not known.
std::string DurationText(int64_t milliseconds);

// The name as the text box shows it, by the TextBoxCase setting.
std::string ApplyTextBoxCase(const TGallerySettings& settings, const std::string& name);

}  // namespace vellumar
