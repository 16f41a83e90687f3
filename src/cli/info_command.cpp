// vemora_cli info: what a saved file is and holds, told from its name and its content.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "cli/command.h"
#include "cli/session_argument.h"
#include "core/model/model_file.h"
#include "core/session/raw_csv_reader.h"
#include "core/text.h"
#include "core/utf8_path.h"

namespace vemora::cli {
namespace {

constexpr std::string_view help =
    "Usage: vemora_cli info FILE\n"
    "\n"
    "Says what a saved file is and what it holds, one 'name: value' line each:\n"
    "  raw recording (STAMPraw_GESTURE.csv): the gesture, rows, first and last t, the\n"
    "    duration in seconds, and the other gestures of the same save;\n"
    "  model file (.sav): format version, classes with their gesture names, feature\n"
    "    columns and hence channel groups, support vectors, gamma and C;\n"
    "  the other session files (rms_GESTURE, svm_input, testing, model_report,\n"
    "    link_report, live_decisions, motion_test): the kind, columns and rows.\n"
    "\n"
    "Exit codes: 0 described, 1 the file does not read or is no session file, 2 usage.\n";

// The other CSV files of a save, by the name after the stamp.
struct CsvKind {
  std::string_view name;  // "svm_input.csv", or "rms_" for rms_GESTURE.csv
  std::string_view kind;
};
// "rms_" is the one entry matched as a prefix, because a gesture name follows it; the others must
// equal the whole rest of the file name. A new kind with a variable part needs its own case in
// csv_kind_of.
constexpr CsvKind csv_kinds[] = {
    {"rms_", "RMS windows of one gesture"},
    {"svm_input.csv", "classifier input (the training's windows, chosen columns)"},
    {"testing.csv", "testing log (RMS values, class, time per live window)"},
    {"model_report.csv", "model report (cross-validation, in sections)"},
    {"link_report.csv", "link report (each stream's link figures)"},
    {"live_decisions.csv", "live decisions (post-processed decisions of a live test)"},
    {"motion_test.csv", "Motion Test figures"},
};

void line(std::ostream& out, std::string_view name, const std::string& value) {
  out << name << ": " << value << '\n';
}

// Reads the one file named for its rows and times, then looks up the save it belongs to for the
// names of the other gestures. The rows of those other files are not described.
void describe_raw(std::ostream& out, const std::filesystem::path& path, const RawFileName& name) {
  const SampleRows rows = read_raw_csv(path);
  line(out, "kind", "raw recording");
  line(out, "session", name.stamp);
  line(out, "gesture", name.gesture);
  line(out, "rows", std::to_string(rows.size()));
  // A recording without rows still gets its "rows: 0" line, but no times, since front() and back()
  // need at least one row.
  if (!rows.empty()) {
    const double first = rows.front()[t_column];
    const double last = rows.back()[t_column];
    line(out, "first t", fmt::format("{}", first));
    line(out, "last t", fmt::format("{}", last));
    // The t column is in seconds, so the difference is the duration: a first t of 0.5 and a last t
    // of 10.25 print "9.750 s".
    line(out, "duration", fmt::format("{:.3f} s", last - first));
  }
  std::vector<std::string> others;
  for (const auto& [gesture, other_path] : find_session_files(path).gestures) {
    if (gesture != name.gesture) others.push_back(gesture);
  }
  line(out, "other gestures", text::quoted_list(others));
}

// Works back from the model's feature columns to the channel groups. A group is named only when
// every one of its columns is among the features, so a partly used group is left out. The names
// come in the order of channel_groups, whatever the order of the features.
std::string groups_of(const ColumnList& features) {
  std::vector<std::string> groups;
  for (const ChannelGroup& group : channel_groups) {
    const bool all = std::all_of(group.columns->begin(), group.columns->end(), [&](const auto& c) {
      return std::find(features.begin(), features.end(), c) != features.end();
    });
    if (all) groups.emplace_back(group.name);
  }
  return text::quoted_list(groups);
}

void describe_model(std::ostream& out, const std::filesystem::path& path) {
  const ModelFileContent model = load_model_file(path);
  const GesturePipeline& pipeline = model.pipeline;
  line(out, "kind", "model file");
  line(out, "format version", std::to_string(model.version));
  line(out, "classes", text::class_mapping(model.class_names));
  line(out, "feature columns", text::quoted_list(pipeline.feature_names()));
  line(out, "channel groups", groups_of(pipeline.feature_names()));
  line(out, "support vectors", std::to_string(pipeline.svm_clf().parts().sv_total()));
  line(out, "gamma", fmt::format("{}", pipeline.gamma()));
  line(out, "C", fmt::format("{}", pipeline.cost()));
  // The lines above can be told of any model that loads; those below need the provenance, which
  // files of format version 1 or 2 do not carry.
  if (!model.provenance) {
    line(out, "made by", "not recorded (a file of format version 1 or 2)");
    return;
  }
  const ModelProvenance& made = *model.provenance;
  line(out, "made by", made.made_by);
  line(out, "trained groups", fmt::format("{}", fmt::join(made.groups, ",")));
  line(out, "windows", fmt::format("{} rows every {} rows", made.window_length, made.window_step));
  line(out, "trained on", fmt::format("{} raw files", made.trained_on.size()));
  for (const TrainedFile& file : made.trained_on) {
    // The raw file's name is put together again from its parts: the stamp "2026_12_16_1030_" ends
    // in an underscore, so with the gesture "closed" it gives "2026_12_16_1030_raw_closed.csv".
    line(out, "  raw file", fmt::format("{}raw_{}.csv, {} rows, sha256 {}", file.stamp,
                                        file.gesture, file.rows, file.sha256));
  }
}

// The fields of a CSV header line (quoted fields as csv_writer.h writes them).
std::vector<std::string> csv_fields(const std::string& text) {
  // Starting with one empty field keeps back() valid from the first character on; an empty line
  // thus yields one empty field. Each comma outside quotes opens the next field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled quote inside a quoted field stands for one quote and must be tested before the
    // single quote, which would end the quoting. For example a,"b,""c""" gives the two fields a
    // and b,"c": the comma after b is kept because quoting is on, and the last quote closes the
    // field.
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Takes the first line as the header and counts the lines after it as rows, without parsing them.
// `rest` is the file name after the stamp and must be the one that csv_kind_of matched to `kind`,
// because the gesture is cut out of it by position.
void describe_csv(std::ostream& out, const std::filesystem::path& path, const CsvKind& kind,
                  std::string_view rest) {
  std::ifstream file(path, std::ios::binary);
  std::string header;
  // getline also fails on a file of no bytes, so an empty file is refused like one that does not
  // open.
  if (!file || !std::getline(file, header)) {
    throw WorkError(fmt::format("{}: cannot be read, or is empty", utf8_of(path)));
  }
  std::size_t rows = 0;
  for (std::string text; std::getline(file, text);) ++rows;
  line(out, "kind", std::string(kind.kind));
  // Cuts off "rms_" in front and ".csv" behind, 4 characters each: "rms_closed.csv" has 14
  // characters, so 6 are taken from position 4, "closed". The match in csv_kind_of ensures at
  // least 8 characters, so the subtraction cannot wrap.
  if (kind.name == "rms_") line(out, "gesture", std::string(rest.substr(4, rest.size() - 8)));
  line(out, "columns", text::quoted_list(csv_fields(header)));
  line(out, "rows", std::to_string(rows));
}

// Returns a pointer into the constant table, valid for the whole run, or null when the rest of the
// name fits no kind.
const CsvKind* csv_kind_of(std::string_view rest) {
  for (const CsvKind& kind : csv_kinds) {
    const bool rms = kind.name == "rms_" && rest.starts_with("rms_") && rest.ends_with(".csv");
    if (rms || rest == kind.name) return &kind;
  }
  return nullptr;
}

// The file's name alone chooses the describer; the content is read only after that. The raw name
// is tried first, then the .sav ending, then the stamp with a known rest.
int run(const ParsedArguments& arguments, Streams streams) {
  if (arguments.positional.size() != 1) throw UsageError("name one FILE");
  const std::filesystem::path path = path_from_utf8(arguments.positional[0]);
  const std::string name = utf8_of(path.filename());
  if (const auto raw = parse_raw_file_name(name)) {
    describe_raw(streams.out, path, *raw);
    return exit_ok;
  }
  if (name.ends_with(".sav")) {
    describe_model(streams.out, path);
    return exit_ok;
  }
  // The length of a stamp such as "2026_12_16_1030_": 12 digits and 4 underscores. It must agree
  // with the form in is_session_stamp, which refuses any other length.
  constexpr std::size_t stamp_length = 16;
  if (name.size() > stamp_length && is_session_stamp(name.substr(0, stamp_length))) {
    const std::string rest = name.substr(stamp_length);
    // A stamped name of no known kind falls through to the error below, like a name without a
    // stamp.
    if (const CsvKind* kind = csv_kind_of(rest)) {
      describe_csv(streams.out, path, *kind, rest);
      return exit_ok;
    }
  }
  throw WorkError(
      fmt::format("{}: not a file of a saved session (STAMPraw_GESTURE.csv, a .sav model file or "
                  "another STAMP...csv file)",
                  utf8_of(path)));
}

}  // namespace

const Command info_command{
    "info", "say what a saved session file or model file holds", help, {}, run};

}  // namespace vemora::cli
