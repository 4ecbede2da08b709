// base/ (library vellumar_base) is the ground floor everything stands on:
// byte strings and text (this header), text files (text_file.h), whole-file
// reads and the atomic replacement (file_io.h), the file system
// (file_system.h), the processors the program may use (processors.h), the
// errors the user sees (errors.h) and the clock (clock.h). It includes
// nothing of the project and no Qt.
//
// Byte-string helpers shared by every module. Case changes touch only the
// ASCII letters A-Z and a-z; every other byte, UTF-8 included, stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumar {

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

// Converts a numeric field's text: an optional sign and decimal digits that fit
// in 32 bits. Anything else (empty text, blanks, letters, overflow) throws
// ConversionError carrying the text.
int32_t StrToInt(const std::string& text);

// s cut to at most maxBytes bytes, never inside a UTF-8 sequence.
std::string Utf8Prefix(std::string_view s, size_t maxBytes);

// Outside text made fit to show: valid UTF-8 only (each byte that is not part
// of a valid sequence becomes U+FFFD) and no control characters (C0, DEL and
// C1 are taken out).
std::string CleanDisplayText(std::string_view s);

}  // namespace vellumar
