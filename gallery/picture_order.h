// The order of a run's new pictures by the SortOrder setting: by name (as
// listed), by the date taken or by the file's modification time, each the
// other way round with SortReverse. In place, pictures already on pages keep
// their pages, so the order applies among the pictures a run adds.
#pragma once

#include <string>

#include "gallery/picture_index.h"

namespace vellumar {

struct TGallerySettings;

// Puts list (in name order, as IndexPictures gives it) into the settings'
// order. By date taken, every picture's metadata is read first into its
// entry (see ReadPictureMetadataFile); the dates compare as the camera's
// clock gave them, pictures without a date come after the dated ones in name
// order, and ties stay in name order. By modification time, ties and files
// whose time cannot be read (after the others) stay in name order. Reversed,
// the dated (or timed) pictures and the ties run the other way round, and
// those without a date still come last.
void OrderPictures(const TGallerySettings& settings, const std::string& dir, PictureList& list);

}  // namespace vellumar
