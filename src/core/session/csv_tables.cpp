/*
 * Turns the session's tables into CSV by writing a header line and then passing each row's values
 * to the writer in column order. The functions that depend on a table's shape check it before
 * their first call on the writer. None of them flushes, so the end of the text stays in the
 * writer's buffer until the caller does.
 */
#include "core/session/csv_tables.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace vemora {
namespace {

void write_numbers(CsvWriter& out, const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.number(values[i]);
}

// A class number as a whole number; a value that is not one (never made by the test
// job) keeps its double spelling rather than being bent into an integer.
void write_class(CsvWriter& out, double value) {
  // The bound also keeps the cast defined, since a double outside the range of long long must not
  // be converted. 3.0 is written "3", while 2.5 and NaN go to number() and come out "2.5" and
  // "nan".
  constexpr double limit = 9.0e15;  // whole doubles are exact up to here
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < limit) {
    out.whole_number(static_cast<long long>(value));
  } else {
    out.number(value);
  }
}

ColumnList position_names(std::size_t count) {
  ColumnList names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.push_back(std::to_string(i));
  return names;
}

std::size_t testing_log_width(const std::vector<TestingRow>& rows, std::size_t chosen_k) {
  // Two more than the RMS columns, for class and time: a chosen_k of 4 names the columns 0 to 5.
  if (rows.empty()) return chosen_k + 2;
  const std::size_t width = rows.front().size();
  // Guards the subtraction in write_testing_log: with one number, width - 2 would wrap round to a
  // huge unsigned count.
  if (width < 2) {
    throw std::invalid_argument(
        fmt::format("a testing log row holds {} numbers, fewer than a class and a time", width));
  }
  for (const auto& row : rows) {
    if (row.size() != width) {
      throw std::invalid_argument(fmt::format(
          "the testing log's rows differ in length ({} and {} numbers)", width, row.size()));
    }
  }
  return width;
}

}  // namespace

void write_sample_rows(CsvWriter& out, const SampleRows& rows) {
  out.header(header);
  for (const auto& row : rows) {
    write_numbers(out, row.data(), row.size());
    out.end_row();
  }
}

void write_rms_table(CsvWriter& out, const RmsTable& table) {
  // The loop below uses one index for both lists, so they must be equally long.
  if (table.values.size() != table.classes.size()) {
    throw std::invalid_argument(fmt::format("the RMS table has {} windows but {} class numbers",
                                            table.values.size(), table.classes.size()));
  }
  ColumnList names = header;
  names.push_back("class");
  out.header(names);
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    write_numbers(out, table.values[i].data(), table.values[i].size());
    out.whole_number(table.classes[i]);
    out.end_row();
  }
}

void write_feature_table(CsvWriter& out, const FeatureTable& table) {
  const std::size_t width = table.columns.size();
  // Zero columns are a case apart because a remainder by zero is undefined; there, any value at
  // all is refused. Otherwise the values must fill whole rows: 12 values for 5 columns leave 2
  // over and throw.
  if (width == 0 ? !table.values.empty() : table.values.size() % width != 0) {
    throw std::invalid_argument(
        fmt::format("the table holds {} values for {} columns", table.values.size(), width));
  }
  out.header(table.columns);
  for (std::size_t i = 0; i < table.rows(); ++i) {
    const auto row = table.row(i);
    write_numbers(out, row.data(), row.size());
    out.end_row();
  }
}

void write_testing_log(CsvWriter& out, const std::vector<TestingRow>& rows, std::size_t chosen_k) {
  const std::size_t width = testing_log_width(rows, chosen_k);
  out.header(position_names(width));
  for (const auto& row : rows) {
    // The last two places are class and time. With a width of 6, entries 0 to 3 are RMS values,
    // entry 4 the class and entry 5 the time.
    write_numbers(out, row.data(), width - 2);
    write_class(out, row[width - 2]);
    out.number(row[width - 1]);
    out.end_row();
  }
}

}  // namespace vemora
