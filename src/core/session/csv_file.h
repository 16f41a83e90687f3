#pragma once
// One CSV file written safely (atomic_file.h) from a CsvWriter.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/session/atomic_file.h"
#include "core/session/csv_writer.h"

namespace vemora {

// The content of a safe write, made by a CsvWriter.
std::function<void(AtomicFile&)> csv_content(const std::function<void(CsvWriter&)>& fill);

// Returns nothing when the file is in place, else the reason it is not; never throws.
std::optional<std::string> write_csv_file(const std::filesystem::path& target,
                                          const std::function<void(CsvWriter&)>& fill,
                                          const DirectorySync& sync = sync_directory);

}  // namespace vemora
