// The settings schema (model/setting_names.h) written out for people: the
// list "vellumar-batch --list-settings" prints, and the settings sections of
// the manual page and the README, which a test holds to the schema
// (scripts/update-settings-docs.sh writes them again after a change).
#pragma once

#include <string>

#include "model/settings.h"

namespace vellumar {

// Every setting with what it is, its kind, where the configuration file
// keeps it, what it accepts, its default and its value in current.
std::string SettingsListing(const TGallerySettings& current);

// The entries of the manual page's SETTINGS section (roff, .TP paragraphs).
std::string SettingsManualEntries();

// The README's table of the settings (Markdown).
std::string SettingsReadmeTable();

}  // namespace vellumar
