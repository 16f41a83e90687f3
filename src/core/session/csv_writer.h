#pragma once
// Writes CSV text (comma-separated, "\n" line ends, no index column; a text holding a
// comma, a double quote or a line break is quoted as RFC 4180 has it: in double quotes,
// its quotes doubled, so that a gesture named "open, wide" stays one field)
// into a large buffer and hands it on in big chunks, so that a recording of hundreds of
// megabytes is written with a few hundred system calls.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "core/armband/columns.h"

namespace vemora {

class CsvWriter {
 public:
  // Receives the text in order; may throw, which ends the writing.
  using Sink = std::function<void(std::string_view chunk)>;
  static constexpr std::size_t default_chunk_bytes = std::size_t{1} << 20;

  explicit CsvWriter(Sink sink, std::size_t chunk_bytes = default_chunk_bytes);

  // The header line: the names separated by commas, each quoted only where it must be.
  // No names give an empty line.
  void header(const ColumnList& names);

  // One field of the current row, in the forms of csv_number.h.
  void number(double value);
  void whole_number(long long value);
  // A text field, quoted only where it must be.
  void field(std::string_view value);
  void end_row();

  // Hands everything buffered to the sink. Call once at the end.
  void flush();

 private:
  // A place for `count` more bytes, flushing first when the buffer lacks room.
  char* room(std::size_t count);
  char* field_start(std::size_t count);
  void text(std::string_view text);
  void quoted_where_needed(std::string_view value);

  Sink sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool row_started_ = false;
};

}  // namespace vemora
