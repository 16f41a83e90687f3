/*
 * Turns one picked raw file into the whole session it belongs to. The picked name yields a stamp,
 * the folder is searched for regular files with that stamp, each is parsed, and the gestures are
 * put in order of their first recorded time. A bad name, an absent file or a folder that cannot be
 * listed ends in SessionReadError before a single row is read.
 */
#include "core/session/saved_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <tuple>

#include "core/armband/columns.h"
#include "core/session/raw_csv_reader.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

// A 'd' stands for one digit and '_' for itself. The 16 characters include the closing underscore,
// so the marker follows the stamp directly.
constexpr std::string_view stamp_form = "dddd_dd_dd_dddd_";
constexpr std::string_view raw_marker = "raw_";
constexpr std::string_view csv_suffix = ".csv";

bool is_stamp(std::string_view text) {
  if (text.size() != stamp_form.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (stamp_form[i] == 'd' ? !digit : text[i] != '_') return false;
  }
  return true;
}

// A name as the file system holds it, as UTF-8 bytes (the form gesture names take).
std::string name_of(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// "48,200"
std::string grouped(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
    // (six left) and at i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

// A file's first time stamp, for ordering; files without rows sort after all others.
struct FirstRecorded {
  bool empty;
  double t;
  // Points into the SessionFiles list, which must stay alive and unchanged while the keys are
  // compared.
  const std::string* gesture;

  bool operator<(const FirstRecorded& other) const {
    if (empty != other.empty) return other.empty;
    // A time that is not a number (never written by the program) sorts after the others.
    const bool nan = std::isnan(t), other_nan = std::isnan(other.t);
    if (!empty && (nan != other_nan)) return other_nan;
    if (!empty && !nan && t != other.t) return t < other.t;
    // Equal times, two NaNs and two empty files all end here, which keeps the ordering strict as
    // std::sort requires.
    return *gesture < *other.gesture;
  }
};

}  // namespace

std::optional<RawFileName> parse_raw_file_name(std::string_view file_name) {
  // The fixed parts take 16 + 4 + 4 = 24 characters. The check must precede the substr calls,
  // which throw when the start lies past the end; a name of exactly 24 can pass with an empty
  // gesture.
  const std::size_t least = stamp_form.size() + raw_marker.size() + csv_suffix.size();
  if (file_name.size() < least) return std::nullopt;
  const std::string_view stamp = file_name.substr(0, stamp_form.size());
  const std::string_view rest = file_name.substr(stamp_form.size());
  if (!is_stamp(stamp) || !rest.starts_with(raw_marker) || !rest.ends_with(csv_suffix)) {
    return std::nullopt;
  }
  const std::string_view gesture =
      rest.substr(raw_marker.size(), rest.size() - raw_marker.size() - csv_suffix.size());
  return RawFileName{std::string(stamp), std::string(gesture)};
}

SessionFiles find_session_files(const std::filesystem::path& picked) {
  const std::string picked_name = name_of(picked);
  const std::optional<RawFileName> parts = parse_raw_file_name(picked_name);
  if (!parts) {
    throw SessionReadError(
        fmt::format("{}: not a raw recording of a saved session (a name like "
                    "2026_12_16_1030_raw_closed.csv)",
                    utf8_of(picked)));
  }
  std::error_code error;
  // Looks at the entry itself, so a link is refused below even when it leads to a regular file.
  const auto status = std::filesystem::symlink_status(picked, error);
  if (error || !std::filesystem::exists(status)) {
    throw SessionReadError(fmt::format("{}: the file is missing", utf8_of(picked)));
  }
  if (!std::filesystem::is_regular_file(status)) {
    throw SessionReadError(fmt::format("{}: not a regular file", utf8_of(picked)));
  }

  SessionFiles found{parts->stamp, {}};
  // A bare file name has an empty parent path, which cannot be listed.
  const std::filesystem::path directory = picked.parent_path().empty() ? "." : picked.parent_path();
  std::filesystem::directory_iterator entries(directory, error);
  if (error) {
    throw SessionReadError(
        fmt::format("{}: cannot list the folder ({})", utf8_of(directory), error.message()));
  }
  for (const auto& entry : entries) {
    const std::optional<RawFileName> name = parse_raw_file_name(name_of(entry.path()));
    if (!name || name->stamp != parts->stamp) continue;
    std::error_code kind_error;
    // is_regular_file follows links, hence the separate link test; an entry whose kind cannot be
    // read is skipped.
    if (!entry.is_regular_file(kind_error) || entry.is_symlink(kind_error)) continue;
    found.gestures.emplace_back(name->gesture, entry.path());
  }
  // Directory order is unspecified, so sorting makes the reading order repeatable, and with it
  // which damaged file is reported first.
  std::sort(found.gestures.begin(), found.gestures.end());
  return found;
}

SavedSession read_saved_session(const std::filesystem::path& picked) {
  const SessionFiles files = find_session_files(picked);
  std::vector<SampleRows> contents;
  contents.reserve(files.gestures.size());
  for (const auto& [gesture, path] : files.gestures) contents.push_back(read_raw_csv(path));

  std::vector<FirstRecorded> order;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const bool empty = contents[i].empty();
    // The 0.0 of an empty file is never compared, since times count only between files with rows.
    order.push_back({empty, empty ? 0.0 : contents[i].front()[t_column], &files.gestures[i].first});
  }
  std::vector<std::size_t> index(order.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
  // Sorts positions, leaving files and contents aligned: first times 12.5 and 3.0 give the index
  // 1, 0.
  std::sort(index.begin(), index.end(),
            [&](std::size_t a, std::size_t b) { return order[a] < order[b]; });

  SavedSession session{files.stamp, {}, 0};
  for (const std::size_t i : index) {
    session.row_count += contents[i].size();
    // The rows are moved out, so their count has to be added first.
    session.raw[files.gestures[i].first] = std::move(contents[i]);
  }
  return session;
}

std::string opened_session_line(const SavedSession& session) {
  return fmt::format("Opened session {}: {} gesture{}, {} row{}", session.stamp, session.raw.size(),
                     session.raw.size() == 1 ? "" : "s", grouped(session.row_count),
                     session.row_count == 1 ? "" : "s");
}

}  // namespace vemora
