/*
 * Joins a CsvWriter to a safely written file by making the file's write call the writer's sink.
 */
#include "core/session/csv_file.h"

namespace vemora {

std::function<void(AtomicFile&)> csv_content(const std::function<void(CsvWriter&)>& fill) {
  // `fill` is captured by copy, so the returned function may outlive the argument.
  return [fill](AtomicFile& file) {
    CsvWriter writer([&file](std::string_view chunk) { file.write(chunk); });
    fill(writer);
    // CsvWriter does not flush on destruction: without this the buffered tail would be lost.
    writer.flush();
  };
}

std::optional<std::string> write_csv_file(const std::filesystem::path& target,
                                          const std::function<void(CsvWriter&)>& fill,
                                          const DirectorySync& sync) {
  return write_file_safely(target, csv_content(fill), sync);
}

}  // namespace vemora
