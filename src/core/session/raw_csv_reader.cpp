#include "core/session/raw_csv_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/armband/columns.h"
#include "core/session/csv_number.h"
#include "core/text.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

constexpr std::size_t piece_bytes = std::size_t{1} << 20;
// The shortest row: 21 one-character numbers, 20 commas and the line end.
constexpr std::size_t min_row_bytes = 2 * column_count;

std::string header_line() {
  std::string line;
  for (const std::string& name : header) {
    if (!line.empty()) line += ',';
    line += name;
  }
  return line;
}

// A field as the console shows it: bytes that are not plain text escaped, long ones cut.
std::string shown(std::string_view field) {
  constexpr std::size_t most = 40;
  std::string text = text::byte_string(field.substr(0, most));
  if (field.size() > most) text += "...";
  return text;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class RawFileReader {
 public:
  explicit RawFileReader(const std::filesystem::path& path) : path_(path) {}

  // The header is checked before anything is counted or reserved: a file that is no
  // raw recording costs one piece of text, however many lines it has.
  SampleRows read() {
    check_header();
    const TextSize size = count_lines();
    SampleRows rows;
    // Each line end could end a row, but a row takes at least min_row_bytes of the file:
    // a file of line ends alone gets no more room than its bytes could fill.
    if (size.lines > 1) rows.reserve(std::min(size.lines - 1, size.bytes / min_row_bytes));
    for_each_line([&](std::string_view line) { take_line(line, rows); });
    // The file may have been emptied since its header was read.
    if (line_number_ == 0) fail_file("the file is empty, it has no header line");
    return rows;
  }

 private:
  [[noreturn]] void fail_file(std::string_view fault) const {
    throw SessionReadError(fmt::format("{}: {}", utf8_of(path_), fault));
  }
  [[noreturn]] void fail_line(std::string_view fault) const {
    throw SessionReadError(fmt::format("{} line {}: {}", utf8_of(path_), line_number_, fault));
  }

  File open() const {
    std::error_code error;
    const auto status = std::filesystem::status(path_, error);
    if (error || !std::filesystem::exists(status)) fail_file("the file is missing");
    if (!std::filesystem::is_regular_file(status)) fail_file("this is not a regular file");
#if defined(_WIN32)
    File file(_wfopen(path_.c_str(), L"rb"));  // the wide name: a narrow one loses letters
#else
    File file(std::fopen(path_.c_str(), "rb"));
#endif
    if (!file) fail_file(fmt::format("cannot open it ({})", std::strerror(errno)));
    return file;
  }

  std::size_t read_piece(std::FILE* file, char* buffer) const {
    const std::size_t got = std::fread(buffer, 1, piece_bytes, file);
    if (got < piece_bytes && std::ferror(file)) {
      fail_file(fmt::format("reading it failed ({})", std::strerror(errno)));
    }
    return got;
  }

  // Reads the first line alone and refuses the file unless it is the header.
  void check_header() {
    File file = open();
    std::string start(max_raw_line_bytes + 1, '\0');
    start.resize(std::fread(start.data(), 1, start.size(), file.get()));
    if (start.size() <= max_raw_line_bytes && std::ferror(file.get())) {
      fail_file(fmt::format("reading it failed ({})", std::strerror(errno)));
    }
    if (start.empty()) fail_file("the file is empty, it has no header line");
    line_number_ = 1;
    const std::size_t end = start.find('\n');
    if (end == std::string::npos) {
      check_length(start.size());
      fail_line("the last line has no line end: the file was cut short");
    }
    const std::string_view line = std::string_view(start).substr(0, end);
    check_length(line.size());
    check_header_line(line);
    line_number_ = 0;
  }

  struct TextSize {
    std::size_t lines = 0;  // line ends: the rows are one fewer (the header)
    std::size_t bytes = 0;
  };

  TextSize count_lines() const {
    File file = open();
    const auto buffer = std::make_unique<char[]>(piece_bytes);
    TextSize size;
    while (const std::size_t got = read_piece(file.get(), buffer.get())) {
      size.bytes += got;
      const char* at = buffer.get();
      const char* end = at + got;
      while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
        ++size.lines;
        ++at;
      }
    }
    return size;
  }

  // Calls `take` with every line, its "\n" removed; a line may span two pieces.
  template <typename Take>
  void for_each_line(Take take) {
    File file = open();
    const auto buffer = std::make_unique<char[]>(piece_bytes);
    std::string carried;
    while (const std::size_t got = read_piece(file.get(), buffer.get())) {
      std::string_view rest(buffer.get(), got);
      for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
        ++line_number_;
        if (carried.empty()) {
          take(rest.substr(0, end));
        } else {
          carried.append(rest.substr(0, end));
          check_length(carried.size());
          take(carried);
          carried.clear();
        }
        rest.remove_prefix(end + 1);
      }
      carried.append(rest);
      if (carried.size() > max_raw_line_bytes) {
        ++line_number_;
        check_length(carried.size());
      }
    }
    if (!carried.empty()) {
      ++line_number_;
      fail_line("the last line has no line end: the file was cut short");
    }
  }

  void check_length(std::size_t bytes) const {
    if (bytes > max_raw_line_bytes) {
      fail_line(fmt::format("the line is longer than {} bytes", max_raw_line_bytes));
    }
  }

  void take_line(std::string_view line, SampleRows& rows) {
    check_length(line.size());
    if (line_number_ == 1) {
      check_header_line(line);
      return;
    }
    rows.push_back(parse_row(line));
  }

  void check_header_line(std::string_view line) const {
    static const std::string expected = header_line();
    if (line != expected) fail_line("the header is not the 21 column names of a raw recording");
  }

  SampleRow parse_row(std::string_view line) const {
    if (line.empty()) fail_line("the line is empty");
    SampleRow row{};
    std::size_t field = 0;
    for (;;) {
      const std::size_t comma = line.find(',');
      const std::string_view text = line.substr(0, comma);
      if (field < column_count) {
        const std::optional<double> value = csv::read_double(text);
        if (!value) {
          fail_line(fmt::format("field {} ({}) is not a number: {}", field + 1, header[field],
                                shown(text)));
        }
        row[field] = *value;
      }
      ++field;
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    if (field != column_count) {
      fail_line(fmt::format("{} fields where a row has {}", field, column_count));
    }
    return row;
  }

  std::filesystem::path path_;
  std::size_t line_number_ = 0;
};

}  // namespace

SampleRows read_raw_csv(const std::filesystem::path& path) { return RawFileReader(path).read(); }

}  // namespace vemora
