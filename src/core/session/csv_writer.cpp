/*
 * Gathers CSV text in a buffer of fixed size and passes it to the sink when room runs out or on
 * flush(). A field first reserves its space, is then spelt directly into the buffer, and used_
 * moves to its end. row_started_ decides whether a field is preceded by a comma, and end_row()
 * resets it.
 */
#include "core/session/csv_writer.h"

#include <algorithm>
#include <cstring>

#include "core/session/csv_number.h"

namespace vemora {

// At least 64 bytes, so that a comma and a number of up to 32 characters fit once the buffer is
// emptied.
CsvWriter::CsvWriter(Sink sink, std::size_t chunk_bytes)
    : sink_(std::move(sink)), buffer_(std::max(chunk_bytes, 2 * csv::max_number_chars)) {}

void CsvWriter::header(const ColumnList& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text(",");
    quoted_where_needed(names[i]);
  }
  end_row();
}

void CsvWriter::number(double value) {
  char* end = csv::write_double(field_start(csv::max_number_chars), value);
  used_ = static_cast<std::size_t>(end - buffer_.data());
}

void CsvWriter::whole_number(long long value) {
  char* end = csv::write_whole_number(field_start(csv::max_number_chars), value);
  used_ = static_cast<std::size_t>(end - buffer_.data());
}

void CsvWriter::field(std::string_view value) {
  char* out = field_start(0);
  // Counts the comma that field_start may have stored; text() appends at used_ and would overwrite
  // it.
  used_ = static_cast<std::size_t>(out - buffer_.data());
  quoted_where_needed(value);
}

void CsvWriter::end_row() {
  *room(1) = '\n';
  ++used_;
  row_started_ = false;
}

void CsvWriter::flush() {
  if (used_ == 0) return;
  sink_(std::string_view(buffer_.data(), used_));
  used_ = 0;
}

char* CsvWriter::room(std::size_t count) {
  if (buffer_.size() - used_ < count) flush();
  return buffer_.data() + used_;
}

char* CsvWriter::field_start(std::size_t count) {
  char* out = room(count + 1);
  if (row_started_) *out++ = ',';
  row_started_ = true;
  return out;
}

void CsvWriter::quoted_where_needed(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    text(value);
    return;
  }
  text("\"");
  // Each pass copies up to and including a quote, then adds a second one: a"b becomes "a""b".
  for (std::size_t quote; (quote = value.find('"')) != std::string_view::npos;) {
    text(value.substr(0, quote + 1));
    text("\"");
    value.remove_prefix(quote + 1);
  }
  text(value);
  text("\"");
}

void CsvWriter::text(std::string_view text) {
  if (text.size() > buffer_.size()) {
    // What is buffered came earlier, so it must reach the sink before the oversized text.
    flush();
    sink_(text);
    return;
  }
  std::memcpy(room(text.size()), text.data(), text.size());
  used_ += text.size();
}

}  // namespace vemora
