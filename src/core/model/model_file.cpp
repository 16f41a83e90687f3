/*
 * Writes a gesture pipeline as line-based text and reads it back, together with class names and
 * provenance where the format version has them. Writing goes through model_text, which picks the
 * version from what it is given. Reading goes through read_model, which takes the lines in exactly
 * the order model_text puts them, so a change to one needs the same change in the other.
 * LineReader hands out numbered lines and Line hands out checked tokens; a fault found there ends
 * the read with a ModelFileError. Counts from the text are bounded before storage is sized by
 * them.
 */
#include "core/model/model_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "core/armband/columns.h"
#include "core/model/model_errors.h"
#include "core/session/atomic_file.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

// Limits feature names only; quoted names have their own limit, max_class_name_bytes.
constexpr std::size_t max_name_length = 64;

// ---- writing ---------------------------------------------------------------------

template <typename... Args>
void put(fmt::memory_buffer& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

template <typename Number>
void append_values(fmt::memory_buffer& out, const std::vector<Number>& values) {
  // With a plain {} fmt writes the shortest decimal that reads back as the same double, so a saved
  // model loses no precision. Each value brings its own leading blank, so the caller writes the
  // key without one after it.
  for (const Number v : values) fmt::format_to(std::back_inserter(out), " {}", v);
}

// A class name as one token: between double quotes, every byte that is not a printable
// ASCII character, and the quote and '%' themselves, written as %XX (two upper-case hex
// digits). So a name with blanks, tabs or letters beyond ASCII (as UTF-8 bytes) stays on
// its line and comes back byte for byte, and the empty name is "".
std::string quoted_name(std::string_view name) {
  std::string token = "\"";
  for (const char c : name) {
    // A char may be signed, so bytes above 127 would compare as negative and format with a minus
    // sign. As unsigned, the two UTF-8 bytes of an accented e become %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < '!' || byte > '~' || c == '"' || c == '%') {
      token += fmt::format("%{:02X}", byte);
    } else {
      token += c;
    }
  }
  token += '"';
  return token;
}

// What made the model: its maker, groups and windows, then one line per raw file.
void append_provenance(fmt::memory_buffer& out, const ModelProvenance& provenance) {
  // The order of these lines is fixed by read_provenance, which asks for each key in turn.
  put(out, "made_by {}\n", quoted_name(provenance.made_by));
  put(out, "groups {}", provenance.groups.size());
  // Group keys go out unquoted, since read_groups compares the bare token with the known keys.
  for (const std::string& group : provenance.groups) put(out, " {}", group);
  put(out, "\nwindows {} {}\n", provenance.window_length, provenance.window_step);
  put(out, "trained_on {}\n", provenance.trained_on.size());
  for (const TrainedFile& file : provenance.trained_on) {
    put(out, "file {} {} {} {}\n", quoted_name(file.stamp), quoted_name(file.gesture), file.rows,
        file.sha256);
  }
}

void append_classes(fmt::memory_buffer& out, const ClassNames& names) {
  put(out, "classes {}", names.size());
  // Every name in the map is written, including names for classes the classifier does not have;
  // the reader accepts such extras.
  for (const auto& [number, name] : names) put(out, " {} {}", number, quoted_name(name));
  put(out, "\n");
}

// ---- reading ---------------------------------------------------------------------

[[noreturn]] void fail(std::size_t line, std::string_view fault) {
  throw ModelFileError(fmt::format("model file line {}: {}", line, fault));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Every value in the text takes at least two bytes: itself and the blank or line end
// after it. So `bytes` of text hold at most this many values, and no count read from
// the file is allowed to allocate for more.
std::size_t most_values_in(std::size_t bytes) { return (bytes + 1) / 2; }

// The tokens of one line, taken one by one.
class Line {
 public:
  // Holds a view into the text, which must outlive the Line. Taking tokens shortens this view
  // alone and leaves the reader where it was.
  Line(std::string_view text, std::size_t number) : rest_(text), number_(number) {}

  std::size_t number() const { return number_; }

  std::string_view token(std::string_view what) {
    std::size_t start = 0;
    while (start < rest_.size() && is_blank(rest_[start])) ++start;
    std::size_t end = start;
    while (end < rest_.size() && !is_blank(rest_[end])) ++end;
    // An empty token means the line has run out, so a short line is reported as a missing value
    // under the name given in `what`.
    if (start == end) fail(number_, fmt::format("{} is missing", what));
    const std::string_view found = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return found;
  }

  void expect(std::string_view word) {
    const std::string_view found = token(fmt::format("'{}'", word));
    if (found != word) fail(number_, fmt::format("expected '{}'", word));
  }

  double real(std::string_view what) {
    const std::string_view text = token(what);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole token must be used up, or "1.5x" would pass as 1.5. A number too large for a
    // double also ends here, through the error code.
    if (error != std::errc() || end != text.data() + text.size()) {
      fail(number_, fmt::format("{} is not a number", what));
    }
    // from_chars accepts "inf" and "nan" as numbers, so they need a test of their own.
    if (!std::isfinite(value)) fail(number_, fmt::format("{} is not finite", what));
    return value;
  }

  long long integer(std::string_view what, long long low, long long high) {
    const std::string_view text = token(what);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
      fail(number_, fmt::format("{} is not a whole number", what));
    }
    // Callers cast the result to narrower or unsigned types and rely on these limits for the cast
    // to keep the value.
    if (value < low || value > high) {
      fail(number_, fmt::format("{} {} is outside {}..{}", what, value, low, high));
    }
    return value;
  }

  // Of `count` values, no more than the rest of the line can hold: what to reserve for
  // a count read from the file, which costs nothing by itself then.
  std::size_t room_for(std::size_t count) const {
    // A declared count of 1000000 with 10 bytes left on the line reserves room for 5 values at
    // most.
    return std::min(count, most_values_in(rest_.size()));
  }

  std::vector<double> reals(std::size_t count, std::string_view what) {
    std::vector<double> values;
    values.reserve(room_for(count));
    // The loop runs to the declared count, not to the reserved room; a line with too few values
    // fails at the first one missing.
    for (std::size_t i = 0; i < count; ++i) values.push_back(real(what));
    return values;
  }

  // Must be called once a line's last token is taken, otherwise surplus values would go unnoticed.
  void finish() {
    for (const char c : rest_) {
      if (!is_blank(c)) fail(number_, "unexpected text at the end of the line");
    }
  }

 private:
  std::string_view rest_;
  std::size_t number_;
};

// The lines of the text that are neither empty nor comments ('#' first).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // The bytes not read yet.
  std::size_t remaining() const { return text_.size(); }

  bool at_end() {
    // Comments and blank lines are passed over first, so text that holds nothing else counts as
    // ended.
    skip_ignored();
    return text_.empty();
  }

  Line next(std::string_view what) {
    skip_ignored();
    // No line is left to blame, so the message names the one after the last line taken.
    if (text_.empty()) fail(number_ + 1, fmt::format("the file ends before {}", what));
    return take();
  }

  // The next line, which must start with `key`.
  Line keyed(std::string_view key) {
    Line line = next(fmt::format("'{}'", key));
    line.expect(key);
    return line;
  }

 private:
  Line take() {
    const std::size_t end = text_.find('\n');
    std::string_view line = text_.substr(0, end);
    // The last line may lack its line end; then everything left is taken.
    text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    // Skipped lines are taken through here too, so the numbers in messages match those an editor
    // shows.
    ++number_;
    // Dropping the carriage return lets a file with Windows line ends read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return Line(line, number_);
  }

  void skip_ignored() {
    while (!text_.empty()) {
      const std::size_t end = text_.find('\n');
      std::string_view line = text_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::size_t first = 0;
      while (first < line.size() && is_blank(line[first])) ++first;
      // Only looks ahead: a line with content stays unread for take(). Blanks before the '#' do
      // not stop a line from being a comment.
      if (first < line.size() && line[first] != '#') return;
      take();
    }
  }

  std::string_view text_;
  std::size_t number_ = 0;
};

bool printable_name(std::string_view name) {
  if (name.empty() || name.size() > max_name_length) return false;
  for (const char c : name) {
    if (c < '!' || c > '~') return false;
  }
  return true;
}

ColumnList read_feature_names(LineReader& reader) {
  Line line = reader.keyed("features");
  // The count is at least 1, and every later line with one value per feature is read to this
  // length.
  const auto k = static_cast<std::size_t>(
      line.integer("the feature count", 1, static_cast<long long>(SvmModel::max_features)));
  ColumnList names;
  names.reserve(k);
  // The views point into the model text, which stays alive for the whole read.
  std::set<std::string_view> seen;
  for (std::size_t j = 0; j < k; ++j) {
    const std::string_view name = line.token("a feature name");
    if (!printable_name(name)) fail(line.number(), "a feature name is not a plain name");
    if (!seen.insert(name).second) fail(line.number(), "a feature name appears twice");
    names.emplace_back(name);
  }
  line.finish();
  return names;
}

StandardScaler read_scaler(LineReader& reader, std::size_t k) {
  Line mean_line = reader.keyed("scaler.mean");
  std::vector<double> means = mean_line.reals(k, "a mean");
  mean_line.finish();
  Line scale_line = reader.keyed("scaler.scale");
  std::vector<double> scales = scale_line.reals(k, "a scale");
  scale_line.finish();
  for (const double s : scales) {
    // Zero and negative scales get their own message before the range test, which they would fail
    // as well.
    if (!(s > 0.0)) fail(scale_line.number(), "a scale is not positive");
    if (s < smallest_fitted_scale || s > largest_fitted_scale) {
      fail(scale_line.number(),
           fmt::format("a scale of {} is outside {}..{}, the scales a training gives", s,
                       smallest_fitted_scale, largest_fitted_scale));
    }
  }
  return StandardScaler(std::move(means), std::move(scales));
}

void read_word_line(LineReader& reader, std::string_view key, std::string_view word) {
  Line line = reader.keyed(key);
  line.expect(word);
  line.finish();
}

double read_positive(LineReader& reader, std::string_view key) {
  Line line = reader.keyed(key);
  const double value = line.real(key);
  // The value is finite by now, so this refuses zero and negative numbers.
  if (!(value > 0.0)) fail(line.number(), fmt::format("{} is not positive", key));
  line.finish();
  return value;
}

// Positive, and no more than a training gives: far larger values would only make every
// kernel value 0 (or 1 at a support vector itself).
double read_gamma(LineReader& reader) {
  Line line = reader.keyed("svm_clf.gamma");
  const double gamma = line.real("svm_clf.gamma");
  if (!(gamma > 0.0)) fail(line.number(), "svm_clf.gamma is not positive");
  if (gamma > max_fitted_gamma) {
    fail(line.number(), fmt::format("svm_clf.gamma {} is above {}, the largest a training gives",
                                    gamma, max_fitted_gamma));
  }
  line.finish();
  return gamma;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The name inside a quoted token (quoted_name's inverse); nothing when it is not one.
std::optional<std::string> unquoted_name(std::string_view token) {
  // The size test comes first because a lone quote is both the first and the last character and
  // would otherwise pass as a pair.
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  token = token.substr(1, token.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < token.size(); ++i) {
    // A quote inside must be written as %22, so a bare one means the token is malformed.
    if (token[i] == '"') return std::nullopt;
    if (token[i] != '%') {
      name += token[i];
      continue;
    }
    // Both hex digits must lie inside the token: "%4" is refused, while "%41" gives 4 * 16 + 1 =
    // 65, the letter A.
    if (i + 2 >= token.size()) return std::nullopt;
    const int high = hex_digit(token[i + 1]);
    const int low = hex_digit(token[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    // Passes the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  // Measured after decoding, so the limit counts the bytes of the name and not its up to three
  // times longer escaped form.
  if (name.size() > max_class_name_bytes) return std::nullopt;
  return name;
}

// The `classes` line: a count, then that many class numbers, each with its quoted name.
ClassNames read_class_names(LineReader& reader, std::size_t& line_number) {
  Line line = reader.keyed("classes");
  // Handed back because the labels these names must cover are read much later, and a fault found
  // then should still point at this line.
  line_number = line.number();
  const auto count = static_cast<std::size_t>(
      line.integer("the class count", 1, static_cast<long long>(SvmModel::max_classes)));
  ClassNames names;
  for (std::size_t i = 0; i < count; ++i) {
    const auto number = static_cast<int>(line.integer(
        "a class number", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const std::optional<std::string> name = unquoted_name(line.token("a class name"));
    if (!name) fail(line.number(), "a class name is not a quoted, %-escaped name");
    // emplace leaves an existing entry alone and reports it, so a repeated number is caught
    // instead of one name silently winning.
    if (!names.emplace(number, *name).second) fail(line.number(), "two classes share a number");
  }
  line.finish();
  return names;
}

// Goes through unquoted_name, so the maker, session stamp and gesture share the length limit of
// class names.
std::string read_quoted(Line& line, std::string_view what) {
  const std::optional<std::string> text = unquoted_name(line.token(what));
  if (!text) fail(line.number(), fmt::format("{} is not a quoted, %-escaped text", what));
  return *text;
}

// Checks the form alone, 64 lower-case digits; the hash is not compared with any file here.
bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::vector<std::string> read_groups(LineReader& reader) {
  Line line = reader.keyed("groups");
  // Since repeats are refused below, a valid line cannot hold more groups than there are known
  // keys.
  const auto count = static_cast<std::size_t>(
      line.integer("the group count", 1, static_cast<long long>(channel_group_keys.size())));
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view key = line.token("a channel group");
    const auto known = std::find(channel_group_keys.begin(), channel_group_keys.end(), key);
    if (known == channel_group_keys.end()) fail(line.number(), "unknown channel group");
    if (std::find(groups.begin(), groups.end(), key) != groups.end()) {
      fail(line.number(), "a channel group appears twice");
    }
    groups.emplace_back(key);
  }
  line.finish();
  return groups;
}

TrainedFile read_trained_file(LineReader& reader) {
  Line line = reader.keyed("file");
  TrainedFile file;
  file.stamp = read_quoted(line, "the session stamp");
  // The gesture may be the empty name, the stamp may not; model_text refuses an empty stamp as
  // well, so it writes no file that fails here.
  if (file.stamp.empty()) fail(line.number(), "the session stamp is empty");
  file.gesture = read_quoted(line, "the gesture");
  file.rows = static_cast<std::size_t>(
      line.integer("the row count", 0, std::numeric_limits<long long>::max()));
  const std::string_view hash = line.token("the content hash");
  if (!is_sha256_hex(hash)) fail(line.number(), "the content hash is not 64 lower-case hex digits");
  file.sha256 = std::string(hash);
  line.finish();
  return file;
}

// Version 3's lines on what made the model (append_provenance's inverse).
ModelProvenance read_provenance(LineReader& reader) {
  ModelProvenance provenance;
  Line made_by = reader.keyed("made_by");
  provenance.made_by = read_quoted(made_by, "the maker");
  made_by.finish();
  provenance.groups = read_groups(reader);
  Line windows = reader.keyed("windows");
  provenance.window_length =
      static_cast<std::size_t>(windows.integer("the window length", 1, 1'000'000));
  provenance.window_step =
      static_cast<std::size_t>(windows.integer("the window step", 1, 1'000'000));
  windows.finish();
  Line files = reader.keyed("trained_on");
  const auto count = static_cast<std::size_t>(
      files.integer("the file count", 0, static_cast<long long>(max_trained_files)));
  files.finish();
  // A file line has its key and four values, so a quarter of the values the remaining text can
  // hold is room enough, however large the declared count.
  provenance.trained_on.reserve(std::min(count, most_values_in(reader.remaining()) / 4));
  for (std::size_t i = 0; i < count; ++i) provenance.trained_on.push_back(read_trained_file(reader));
  return provenance;
}

std::vector<int> read_ints(LineReader& reader, std::string_view key, std::size_t count,
                           long long low, long long high, bool distinct) {
  Line line = reader.keyed(key);
  std::vector<int> values;
  values.reserve(line.room_for(count));
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(static_cast<int>(line.integer(key, low, high)));
  }
  line.finish();
  // A set drops repeats, so labels 1, 2, 2 leave 2 entries against a count of 3 and are refused.
  if (distinct && std::set<int>(values.begin(), values.end()).size() != count) {
    fail(line.number(), "two classes share a label");
  }
  return values;
}

std::string mebibytes(std::size_t bytes) {
  // 1 << 20 is the 1048576 bytes of a mebibyte, so 1572864 bytes read as "1.5 MiB".
  return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / static_cast<double>(1 << 20));
}

// Reads the support vector lines (coefficients, then values) into `parts`, each straight
// into its place. Before any space is taken, the declared values are counted against the
// text left (so the storage never exceeds what the text can hold: 8 bytes for each value
// of at least 2 bytes of text) and the model's memory against `memory_budget`.
void read_support_vectors(LineReader& reader, SvmModel::Parts& parts, std::size_t memory_budget) {
  const std::size_t classes = parts.labels.size();
  std::size_t declared = 0;
  // Added up as size_t, since the per-class counts are ints and each may be as large as the limit
  // for the whole model.
  for (const int count : parts.sv_counts) declared += static_cast<std::size_t>(count);

  Line header = reader.keyed("svm_clf.support_vectors");
  const auto total = static_cast<std::size_t>(header.integer(
      "the support vector count", 1, static_cast<long long>(SvmModel::max_support_vectors)));
  header.finish();
  // The counts per class say which vectors belong to which class, so they must add up to the
  // number of lines that follow. As the total is at least 1, counts that are all zero are refused
  // too.
  if (total != declared) fail(header.number(), "the support vector count differs from nr_sv");

  const std::size_t k = parts.feature_count;
  // Both factors are bounded (classes, features, vectors), so the product cannot overflow.
  if (total * (classes - 1 + k) > most_values_in(reader.remaining())) {
    fail(header.number(),
         fmt::format("the file is too short for the {} support vectors it declares", total));
  }
  // Memory is judged apart from the text length, because what the classifier holds depends on the
  // vector, feature and class counts and not on how briefly the values are written.
  const std::size_t cost = DenseRbfClassifier::memory_bytes(total, k, classes);
  if (cost > memory_budget) {
    fail(header.number(),
         fmt::format("the {} support vectors of {} features would take {} in memory, more "
                     "than the {} a model may take",
                     total, k, mebibytes(cost), mebibytes(memory_budget)));
  }
  parts.coefficients.resize((classes - 1) * total);
  parts.support_vectors = SupportVectorMatrix(total, k);
  for (std::size_t i = 0; i < total; ++i) {
    // These lines have no key, so they are told apart by their place alone.
    Line line = reader.next("a support vector");
    for (std::size_t c = 0; c + 1 < classes; ++c) {
      // The text goes vector by vector, but the storage keeps all vectors of one coefficient row
      // together: with 10 vectors, the second coefficient of vector 3 lands at 1 * 10 + 3 = 13.
      parts.coefficients[c * total + i] = line.real("a coefficient");
    }
    for (std::size_t j = 0; j < k; ++j) parts.support_vectors.set(i, j, line.real("a value"));
    line.finish();
  }
}

// The order matters beyond the file layout: the class count sets the length of the labels, nr_sv
// and rho lines, and labels and nr_sv must be in `parts` before the support vectors are read.
SvmModel::Parts read_svm(LineReader& reader, std::size_t k, std::size_t memory_budget) {
  SvmModel::Parts parts;
  parts.feature_count = k;
  read_word_line(reader, "svm_clf.svm_type", "c_svc");
  read_word_line(reader, "svm_clf.kernel_type", "rbf");
  parts.cost = read_positive(reader, "svm_clf.C");
  parts.gamma = read_gamma(reader);

  Line classes_line = reader.keyed("svm_clf.nr_class");
  // At least two classes, so classes - 1 is never zero and each support vector has a coefficient.
  const auto classes = static_cast<std::size_t>(
      classes_line.integer("the class count", 2, static_cast<long long>(SvmModel::max_classes)));
  classes_line.finish();

  parts.labels = read_ints(reader, "svm_clf.labels", classes, std::numeric_limits<int>::min(),
                           std::numeric_limits<int>::max(), true);
  parts.sv_counts = read_ints(reader, "svm_clf.nr_sv", classes, 0,
                              static_cast<long long>(SvmModel::max_support_vectors), false);
  Line rho_line = reader.keyed("svm_clf.rho");
  // One intercept for each pair of classes: 4 classes give 4 * 3 / 2 = 6.
  parts.rho = rho_line.reals(classes * (classes - 1) / 2, "an intercept");
  rho_line.finish();
  read_support_vectors(reader, parts, memory_budget);
  return parts;
}

// Declared ahead because read_model_file calls it before its definition further down.
ModelFileContent read_model(std::string_view text, std::size_t memory_budget);

// The names a version-1 file lacks: each class is named by its number.
ClassNames numbers_as_names(const GesturePipeline& pipeline) {
  ClassNames names;
  for (const int label : pipeline.svm_clf().parts().labels) names[label] = std::to_string(label);
  return names;
}

std::string model_text(const GesturePipeline& pipeline, const ClassNames* class_names,
                       const ModelProvenance* provenance);

}  // namespace

std::string write_model_text(const GesturePipeline& pipeline, const ClassNames& class_names,
                             const ModelProvenance& provenance) {
  return model_text(pipeline, &class_names, &provenance);
}

// Without provenance the text becomes version 2.
std::string write_model_text(const GesturePipeline& pipeline, const ClassNames& class_names) {
  return model_text(pipeline, &class_names, nullptr);
}

// A content read from an older version gains its class names on the way: a version 1 file, whose
// classes were named by number, is written back as version 2.
std::string write_model_text(const ModelFileContent& content) {
  return model_text(content.pipeline, &content.class_names,
                    content.provenance ? &*content.provenance : nullptr);
}

std::string write_model_text(const GesturePipeline& pipeline) {
  return model_text(pipeline, nullptr, nullptr);
}

namespace {

// Version 3 with `provenance`, version 2 with `class_names` alone, version 1 without them.
std::string model_text(const GesturePipeline& pipeline, const ClassNames* class_names,
                       const ModelProvenance* provenance) {
  if (!pipeline.fitted()) throw ModelFileError("the classifier is not fitted, there is no model");
  const SvmModel::Parts& svm = pipeline.svm_clf().parts();
  const std::size_t k = svm.feature_count;
  const std::size_t classes = svm.class_count();
  const std::size_t total = svm.sv_total();

  // Checked before any text is made, since the reader refuses a version 2 or later file in which a
  // label has no name. Names without a label are let through.
  if (class_names != nullptr) {
    for (const int label : svm.labels) {
      if (!class_names->contains(label)) {
        throw ModelFileError(fmt::format("class {} of the classifier has no gesture name", label));
      }
    }
  }

  if (provenance != nullptr) {
    for (const TrainedFile& file : provenance->trained_on) {
      if (file.stamp.empty()) {
        throw ModelFileError(
            fmt::format("the trained file of '{}' has no session stamp", file.gesture));
      }
    }
  }

  // The reader expects a classes line from version 2 on, so provenance may only be passed together
  // with class names, as the callers above do.
  const int version = provenance != nullptr    ? model_file_version
                      : class_names != nullptr ? 2
                                               : model_file_first_version;
  fmt::memory_buffer out;
  put(out, "{} {}\n", model_file_magic, version);
  // The '#' makes the reader skip this line, so its wording can change without a new version.
  put(out, "# Gesture classifier: standardisation, then an RBF-kernel C-SVC (libsvm).\n");
  if (provenance != nullptr) append_provenance(out, *provenance);
  put(out, "pipeline scaler svm_clf\n");
  put(out, "features {}", k);
  for (const auto& name : pipeline.feature_names()) put(out, " {}", name);
  put(out, "\n");
  if (class_names != nullptr) append_classes(out, *class_names);
  // A list line is left open after its values; the next put starts with the line end that closes
  // it.
  put(out, "scaler.mean");
  append_values(out, pipeline.scaler().means());
  put(out, "\nscaler.scale");
  append_values(out, pipeline.scaler().scales());
  put(out, "\nsvm_clf.svm_type c_svc\nsvm_clf.kernel_type rbf\n");
  put(out, "svm_clf.C {}\nsvm_clf.gamma {}\nsvm_clf.nr_class {}\nsvm_clf.labels", svm.cost,
      svm.gamma, classes);
  append_values(out, svm.labels);
  put(out, "\nsvm_clf.nr_sv");
  append_values(out, svm.sv_counts);
  put(out, "\nsvm_clf.rho");
  append_values(out, svm.rho);
  put(out, "\nsvm_clf.support_vectors {}\n", total);
  for (std::size_t i = 0; i < total; ++i) {
    // The first coefficient starts the line and the rest follow a blank; with 3 classes and 2
    // features a line holds two coefficients, then two values.
    const char* separator = "";
    for (std::size_t c = 0; c + 1 < classes; ++c) {
      put(out, "{}{}", separator, svm.coefficients[c * total + i]);
      separator = " ";
    }
    for (std::size_t j = 0; j < k; ++j) put(out, " {}", svm.support_value(i, j));
    put(out, "\n");
  }
  // Marks the text as complete: a file cut off after its last support vector would otherwise look
  // whole.
  put(out, "end\n");
  return fmt::to_string(out);
}

}  // namespace

ModelFileContent read_model_file(std::string_view text, std::size_t memory_budget) {
  // Repeats the limit of read_text_file for text that did not come from a file.
  if (text.size() > max_model_file_bytes) {
    throw ModelFileError("the model file is too large to be a model file");
  }
  try {
    return read_model(text, memory_budget);
  } catch (const std::invalid_argument& fault) {
    throw ModelFileError(fmt::format("model file: {}", fault.what()));
  }
}

// Class names and provenance are read and checked, then dropped; load_model_file keeps them.
GesturePipeline read_model_text(std::string_view text) { return read_model_file(text).pipeline; }

namespace {

ModelFileContent read_model(std::string_view text, std::size_t memory_budget) {
  LineReader reader(text);
  Line magic = reader.next("the format line");
  if (magic.token("the format name") != model_file_magic) {
    fail(magic.number(), "this is not a gesture model file");
  }
  // The wide range lets a number from some other format version reach the clearer message below
  // instead of failing as out of range.
  const long long version = magic.integer("the format version", 0, 1'000'000);
  if (version < model_file_first_version || version > model_file_version) {
    fail(magic.number(), fmt::format("format version {} is not supported (this program reads "
                                     "versions {} to {})",
                                     version, model_file_first_version, model_file_version));
  }
  magic.finish();

  std::optional<ModelProvenance> provenance;
  // From here the version decides which lines must be present; a line of a later version in an
  // earlier file fails as an unexpected key.
  if (version >= 3) provenance = read_provenance(reader);
  Line stages = reader.keyed("pipeline");
  stages.expect("scaler");
  stages.expect("svm_clf");
  stages.finish();

  ColumnList names = read_feature_names(reader);
  std::size_t classes_line = 0;
  std::optional<ClassNames> class_names;
  if (version >= 2) class_names = read_class_names(reader, classes_line);
  StandardScaler scaler = read_scaler(reader, names.size());
  SvmModel::Parts parts = read_svm(reader, names.size(), memory_budget);
  reader.keyed("end").finish();
  // Blank lines and comments after 'end' are allowed, since at_end() skips them.
  if (!reader.at_end()) throw ModelFileError("model file: text follows the 'end' line");
  // Can only be checked now, as the names come before the labels in the file.
  if (class_names) {
    for (const int label : parts.labels) {
      if (!class_names->contains(label)) {
        fail(classes_line, fmt::format("class {} of the classifier has no name", label));
      }
    }
  }
  // The model is shared as const, so copies of the pipeline can use it together.
  auto model = std::make_shared<const SvmModel>(std::move(parts));
  ModelFileContent file{GesturePipeline(std::move(names), std::move(scaler), std::move(model)),
                        {},
                        std::move(provenance),
                        static_cast<int>(version)};
  // Done last because `parts` has been moved into the model; the labels for a version 1 file are
  // read back from the finished pipeline.
  file.class_names = class_names ? std::move(*class_names) : numbers_as_names(file.pipeline);
  return file;
}

// Through the one safe-write path: a failed or interrupted save never leaves a
// half-written model under the real name, and a saved one survives a power cut.
void write_text_file(const std::filesystem::path& path, const std::string& text) {
  // A failure comes back as text, not as an exception, and is given the path before it is thrown.
  const std::optional<std::string> failure =
      write_file_safely(path, [&text](AtomicFile& file) { file.write(text); });
  if (failure) {
    throw ModelFileError(
        fmt::format("could not write the model file {}: {}", utf8_of(path), *failure));
  }
}

std::string read_text_file(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk; LineReader deals with carriage returns
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ModelFileError(fmt::format("cannot open the model file {}", utf8_of(path)));
  std::string text;
  // The whole text in one allocation when the size is known (a regular file), so it is
  // held once and never copied while it grows.
  std::error_code unknown_size;
  const auto size = std::filesystem::file_size(path, unknown_size);
  // The size is only a hint: an unknown or too large one skips the reservation, and the loop below
  // enforces the limit on what is really read.
  if (!unknown_size && size <= max_model_file_bytes) text.reserve(size);
  // Read in bounded pieces so that an endless or huge file costs no more than the cap.
  char piece[1 << 16];
  // A last short piece makes read() fail but still leaves bytes in gcount(). A file of 100000
  // bytes comes as 65536, then 34464, then 0, which ends the loop.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_model_file_bytes) {
      throw ModelFileError(
          fmt::format("the model file {} is too large to be a model file", utf8_of(path)));
    }
  }
  // The end of the file also stops the loop, so only bad() tells a real read error from a normal
  // finish.
  if (in.bad()) throw ModelFileError(fmt::format("cannot read the model file {}", utf8_of(path)));
  return text;
}

}  // namespace

// ---- the pipeline's file operations -------------------------------------------------

std::string GesturePipeline::to_text() const { return write_model_text(*this); }

void GesturePipeline::save(std::ostream& out) const {
  // The text is complete before the first byte goes out, so an unfitted pipeline throws with the
  // stream untouched.
  const std::string text = to_text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw ModelFileError("the model could not be written");
}

void GesturePipeline::save(const std::filesystem::path& path) const {
  // to_text() runs before the file is opened, so an unfitted pipeline throws without disturbing
  // what is at `path`. The file holds no class names and is version 1.
  write_text_file(path, to_text());
}

GesturePipeline GesturePipeline::from_text(std::string_view text) { return read_model_text(text); }

GesturePipeline GesturePipeline::load(const std::filesystem::path& path) {
  // The string returned by read_text_file lives until the whole expression ends, so the views
  // taken during parsing stay valid.
  return read_model_text(read_text_file(path));
}

void save_model_file(const std::filesystem::path& path, const GesturePipeline& pipeline,
                     const ClassNames& class_names) {
  // Writes version 2, as no provenance is passed.
  write_text_file(path, write_model_text(pipeline, class_names));
}

ModelFileContent load_model_file(const std::filesystem::path& path) {
  return read_model_file(read_text_file(path));
}

}  // namespace vemora
