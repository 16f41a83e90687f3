#pragma once
// The content hash of a raw file: the SHA-256 of the file's text as Save Session writes
// the rows (csv_tables.h), in lower-case hex. For a raw file the program wrote it is what
// `sha256sum` prints for the file; computed from the rows, it is the same for a model
// trained in the window before the save and for one trained on the saved file.
#include <string>
#include <string_view>

#include "core/armband/sample_row.h"

namespace vemora {

std::string raw_file_sha256(const SampleRows& rows);

// The SHA-256 of any bytes, in lower-case hex (what `sha256sum` prints).
std::string sha256_hex(std::string_view bytes);

}  // namespace vemora
