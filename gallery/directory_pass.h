// gallery/ (library vellumar_gallery) makes the galleries: indexing and the
// candidate filter (picture_index.h), every picture's names (picture_names.h)
// and their record (name_record.h), the pass over one directory (this
// header), index pages (pages.h), template tags (tags.h) and the addresses in
// them (url_text.h), link pages
// (link_pages.h), the thumbnail request built from the settings
// (thumbnail_settings.h) and the thumbnails made ahead on worker threads
// (thumbnail_pipeline.h). It includes base/, imaging/ and model/.
//
// The gallery pass over one picture directory.
#pragma once

#include <string>

namespace vellumar {

struct RunContext;

// dir ends with "/". Makes the thumbnails, index pages and link pages, moves
// broken pictures aside and refreshes the status panel after every picture.
void ProcessDirectory(RunContext& ctx, const std::string& dir);

}  // namespace vellumar
