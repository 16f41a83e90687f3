#pragma once
// Reads a raw recording file back as Save Session wrote it: the header line of the 21
// `header` names exactly, then one line per sample of 21 numbers (csv_number.h), every
// line ended by "\n". Anything else is refused, since a file that differs in any way was
// not written by the program or was damaged afterwards (a cut-off last line, for one,
// would otherwise read as a wrong number).
//
// The first line is read alone and checked before anything else, so that a file which is
// no raw recording costs a few kilobytes however large it is. Then the file is streamed
// in fixed pieces, twice: once to count its lines, once to parse them straight into a
// vector of exactly the rows' size, so that reading holds the rows and one piece of
// text, never the file's text or spare capacity. What is reserved up front is bounded by
// the file's size too (a row takes at least 42 bytes), so a file of empty lines under a
// right header is refused at its first empty line without costing more than it holds.
#include <cstddef>
#include <filesystem>

#include "core/armband/sample_row.h"
#include "core/session/session_read_error.h"

namespace vemora {

// The longest line taken: a row of 21 of the longest numbers is about 520 bytes.
inline constexpr std::size_t max_raw_line_bytes = 4096;

// The rows of the file in their order. Throws SessionReadError "PATH line N: FAULT" (or
// "PATH: FAULT" for the file as a whole).
SampleRows read_raw_csv(const std::filesystem::path& path);

}  // namespace vemora
