#pragma once
// The files the subcommands write: put in place whole or not at all (atomic_file.h), and
// never over an existing file unless the command line says --force, so that a script
// run twice does not lose the first run's model.
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/session/csv_writer.h"

namespace vemora::cli {

// Throws WorkError naming the path when it exists (without `force`) or cannot be written.
void write_output(const std::filesystem::path& path, std::string_view text, bool force);
void write_csv_output(const std::filesystem::path& path,
                      const std::function<void(CsvWriter&)>& fill, bool force);

// The refusal for an existing output, for checks made before long work starts.
void refuse_existing(const std::filesystem::path& path, bool force);

}  // namespace vemora::cli
