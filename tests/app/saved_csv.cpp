/*
 * Splits a saved file into lines and fields and turns each field below the header into a double,
 * reporting trouble as test failures so that the caller still gets whatever was read.
 */
#include "saved_csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <exception>
#include <system_error>
#include <utility>

#include "session/session_test_files.h"

namespace vemora::testing {

SavedCsv read_saved_csv(const std::filesystem::path& path) {
  const std::string name = path.string();
  SavedCsv csv;
  try {
    const std::vector<std::string> lines = lines_of(read_file(path));
    if (lines.empty()) return csv;
    csv.header = fields_of(lines.front());
    for (std::size_t n = 1; n < lines.size(); ++n) {
      std::vector<double> row;
      for (const std::string& field : fields_of(lines[n])) {
        // Stricter than strtod: no leading blank, no sign '+', no hexadecimal.
        double value = 0.0;
        // Parsing stops at the first character that does not fit: "1.5x" gives 1.5 without an
        // error, and only the check on stop catches the rest.
        const auto [stop, error] =
            std::from_chars(field.data(), field.data() + field.size(), value);
        EXPECT_TRUE(error == std::errc() && stop == field.data() + field.size())
            << name << ": " << field;
        // A field that failed to parse is kept too, as 0.0, so the row keeps its width.
        row.push_back(value);
      }
      csv.rows.push_back(std::move(row));
    }
  } catch (const std::exception& error) {
    // Unreadable, or no line end at its end.
    ADD_FAILURE() << name << ": " << error.what();
  }
  return csv;
}

}  // namespace vemora::testing
