#include "saved_csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "session/session_test_files.h"

namespace vemora::testing {
namespace {

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

SavedCsv read_saved_csv(const std::filesystem::path& path) {
  const std::string name = path.string();
  const std::string text = read_file(path);
  EXPECT_TRUE(text.ends_with('\n')) << name << ": no line end at its end";
  SavedCsv csv;
  std::string_view rest = text;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (first) {
      for (std::string_view field : split_fields(line)) csv.header.emplace_back(field);
      first = false;
      continue;
    }
    std::vector<double> row;
    for (std::string_view field : split_fields(line)) {
      double value = 0.0;
      const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      EXPECT_TRUE(error == std::errc() && stop == field.data() + field.size())
          << name << ": " << field;
      row.push_back(value);
    }
    csv.rows.push_back(std::move(row));
  }
  return csv;
}

}  // namespace vemora::testing
