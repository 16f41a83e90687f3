/*
 * Writes the output files of subcommands, turning each failure into a WorkError that names the
 * path. Text and CSV output both end in write_content, which picks the replacing or the refusing
 * way of writing. Commands call refuse_existing before their long work, but the write refuses a
 * taken name again by itself.
 */
#include "cli/output_file.h"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "cli/command.h"
#include "core/session/atomic_file.h"
#include "core/session/csv_file.h"
#include "core/utf8_path.h"

namespace vemora::cli {
namespace {

std::string exists_message(const std::filesystem::path& path) {
  return fmt::format("{} exists already; name another file or add --force to replace it",
                     utf8_of(path));
}

void write_content(const std::filesystem::path& path, const std::function<void(AtomicFile&)>& fill,
                   bool force) {
  if (force) {
    if (const auto failure = write_file_safely(path, fill)) {
      throw WorkError(fmt::format("could not write {}: {}", utf8_of(path), *failure));
    }
    return;
  }
  if (const auto failure = write_new_file_safely(path, fill)) {
    // The name can be taken between the early check and this write, so it gets the same message as
    // there.
    if (failure->name_taken) throw WorkError(exists_message(path));
    throw WorkError(fmt::format("could not write {}: {}", utf8_of(path), failure->reason));
  }
}

}  // namespace

void refuse_existing(const std::filesystem::path& path, bool force) {
  std::error_code error;
  // symlink_status does not follow a link, so a link whose target is gone also counts as existing.
  if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    throw WorkError(exists_message(path));
  }
}

void write_output(const std::filesystem::path& path, std::string_view text, bool force) {
  write_content(
      path, [text](AtomicFile& file) { file.write(text); }, force);
}

void write_csv_output(const std::filesystem::path& path,
                      const std::function<void(CsvWriter&)>& fill, bool force) {
  write_content(path, csv_content(fill), force);
}

}  // namespace vemora::cli
