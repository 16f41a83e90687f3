/*
 * Renders one finished Evaluation as a text table, CSV rows or a JSON document, computing no
 * statistics of its own. JSON is assembled as text from small helpers that each return a complete
 * value, so they nest freely. Figures that do not exist travel as an empty optional or NaN and end
 * as "-", "nan" or null depending on the form. The per-session part depends on held_out being set
 * and on the name and stamp lists running parallel to its sessions.
 */
#include "cli/evaluation.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "cli/channel_group_option.h"
#include "core/session/model_report_csv.h"

namespace vemora::cli {
namespace {

// Stands for a missing figure where a plain double is required, as in a CSV number field.
constexpr double no_share = std::numeric_limits<double>::quiet_NaN();

// Returns the text with its quotes, so format strings must not add their own. Bytes from 0x20 up
// pass unchanged apart from the quote and the backslash, which keeps UTF-8 names readable.
std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          quoted += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          quoted += c;
        }
    }
  }
  return quoted + '"';
}

// Shortest round-trip form, as the CSV files have it; null where there is no number.
std::string json_number(std::optional<double> value) {
  // JSON has no spelling for NaN or infinity, and printing them would make the whole document
  // unreadable to a parser.
  if (!value || !std::isfinite(*value)) return "null";
  return fmt::format("{}", *value);
}

// The format callable must return finished JSON for one item. The separator goes before every item
// but the first, so there is no trailing comma and an empty vector gives "[]".
template <typename Item, typename Format>
std::string json_array(const std::vector<Item>& items, Format format) {
  std::string joined = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += format(items[i]);
  }
  return joined + "]";
}

std::string json_gestures(const ModelReport& report) {
  // A gesture's figures are spread over several lists and methods that share an index, so the
  // array is built over the indices 0, 1, 2 and so on instead of over items.
  std::vector<std::size_t> indices(report.class_count());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  return json_array(indices, [&](std::size_t i) {
    // In the format string a doubled brace prints a single one, while a lone pair is a
    // placeholder.
    return fmt::format(
        R"({{"gesture": {}, "class": {}, "windows": {}, "recall": {}, "precision": {}}})",
        json_string(report.gestures[i]), report.classes[i], report.windows(i),
        json_number(report.recall(i)), json_number(report.precision(i)));
  });
}

// The outer array runs over true gestures and the inner one over predicted ones. Two gestures with
// 8 right and 2 wrong, then 1 wrong and 9 right, give [[8, 2], [1, 9]].
std::string json_confusion(const ModelReport& report) {
  std::vector<std::size_t> rows(report.class_count());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return json_array(rows, [&](std::size_t i) {
    std::vector<std::size_t> counts;
    for (std::size_t j = 0; j < report.class_count(); ++j) counts.push_back(report.count(i, j));
    return json_array(counts, [](std::size_t n) { return std::to_string(n); });
  });
}

std::string json_provenance(const ModelProvenance& made) {
  const std::string files = json_array(made.trained_on, [](const TrainedFile& file) {
    return fmt::format(R"({{"stamp": {}, "gesture": {}, "rows": {}, "sha256": {}}})",
                       json_string(file.stamp), json_string(file.gesture), file.rows,
                       json_string(file.sha256));
  });
  // Numbers go in bare, while the groups and files are already complete arrays.
  return fmt::format(
      R"({{"made_by": {}, "groups": {}, "window_length": {}, "window_step": {}, "trained_on": {}}})",
      json_string(made.made_by), json_array(made.groups, json_string), made.window_length,
      made.window_step, files);
}

std::string json_held_out(const Evaluation& evaluation) {
  // Requires held_out to be set, as dereferencing an empty optional is undefined; evaluation_json
  // tests it before calling.
  const LeaveOneSessionOut& held_out = *evaluation.held_out;
  std::vector<std::size_t> indices(held_out.sessions.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  const std::string sessions = json_array(indices, [&](std::size_t i) {
    const HeldOutSession& session = held_out.sessions[i];
    return fmt::format(
        R"({{"session": {}, "stamp": {}, "windows": {}, "correct": {}, "accuracy": {}}})",
        json_string(evaluation.session_names[i]), json_string(evaluation.session_stamps[i]),
        session.windows, session.correct, json_number(session.accuracy()));
  });
  return fmt::format(R"({{"sessions": {}, "mean_accuracy": {}}})", sessions,
                     json_number(held_out.mean_accuracy()));
}

std::string shown(std::optional<double> share) { return share ? percent(*share) : "-"; }

void print_folds(std::ostream& out, const ModelReport& report) {
  out << fmt::format("{:<6}{:>14}{:>14}\n", "Fold", "SVM accuracy", "LDA accuracy");
  for (std::size_t f = 0; f < report.fold_accuracy.size(); ++f) {
    // The baseline list may be shorter than the SVM one; the missing folds get NaN instead of a
    // read past the end.
    const double lda = f < report.lda_fold_accuracy.size() ? report.lda_fold_accuracy[f] : no_share;
    out << fmt::format("{:<6}{:>14}{:>14}\n", f + 1, percent(report.fold_accuracy[f]),
                       percent(lda));
  }
  // The last row takes the report's overall figures; it does not average the rows above.
  out << fmt::format("{:<6}{:>14}{:>14}\n", "all", percent(report.accuracy()),
                     percent(report.lda_accuracy));
}

void print_held_out(std::ostream& out, const Evaluation& evaluation) {
  const LeaveOneSessionOut& held_out = *evaluation.held_out;
  out << "\nLeave one session out (trained on the other sessions, tested on this one):\n";
  out << fmt::format("{:<40}{:>9}{:>9}{:>10}\n", "Session", "Windows", "Correct", "Accuracy");
  for (std::size_t i = 0; i < held_out.sessions.size(); ++i) {
    const HeldOutSession& session = held_out.sessions[i];
    // The name's width is a minimum: one longer than 40 characters is printed whole and pushes its
    // row's figures to the right.
    out << fmt::format("{:<40}{:>9}{:>9}{:>10}", evaluation.session_names[i], session.windows,
                       session.correct, shown(session.accuracy()));
    if (!session.why_not.empty()) out << "  (" << session.why_not << ")";
    out << '\n';
  }
  // 58 is the width of the first three columns, 40 + 9 + 9, which puts the mean under the
  // accuracies.
  out << fmt::format("{:<58}{:>10}\n", "Mean", shown(held_out.mean_accuracy()));
}

}  // namespace

void print_evaluation(std::ostream& out, const Evaluation& evaluation) {
  const ModelReport& report = evaluation.report;
  out << "Blocked cross-validation: " << report.folds << " folds over " << evaluation.windows
      << " windows, groups " << group_list(evaluation.ticked) << "\n";
  for (const std::string& line : report_lines(report)) out << line << '\n';
  out << '\n';
  print_folds(out, report);
  if (evaluation.held_out) print_held_out(out, evaluation);
}

void write_evaluation_csv(CsvWriter& csv, const Evaluation& evaluation) {
  write_model_report(csv, evaluation.report);
  // With one session the file ends after the model report's own sections.
  if (!evaluation.held_out) return;
  const LeaveOneSessionOut& held_out = *evaluation.held_out;
  csv.header({"held_out_session", "stamp", "windows", "correct", "accuracy"});
  for (std::size_t i = 0; i < held_out.sessions.size(); ++i) {
    const HeldOutSession& session = held_out.sessions[i];
    csv.field(evaluation.session_names[i]);
    csv.field(evaluation.session_stamps[i]);
    csv.whole_number(static_cast<long long>(session.windows));
    csv.whole_number(static_cast<long long>(session.correct));
    // A session without an accuracy keeps its row, so the rows still match the sessions given.
    csv.number(session.accuracy().value_or(no_share));
    csv.end_row();
  }
  csv.field("mean");
  // Three empty fields fill stamp, windows and correct, so that the mean lands in the fifth
  // column, accuracy.
  csv.field("");
  csv.field("");
  csv.field("");
  csv.number(held_out.mean_accuracy().value_or(no_share));
  csv.end_row();
}

std::string evaluation_json(const Evaluation& evaluation) {
  const ModelReport& report = evaluation.report;
  std::vector<std::string> groups;
  // Groups are listed in the fixed group order, whatever order the user typed them in.
  for (std::size_t g = 0; g < evaluation.ticked.size(); ++g) {
    if (evaluation.ticked[g]) groups.emplace_back(group_option_names[g]);
  }
  const auto number = [](double value) { return json_number(value); };
  std::string json = "{\n";
  json += fmt::format("  \"groups\": {},\n", json_array(groups, json_string));
  json += fmt::format("  \"windows\": {},\n  \"folds\": {},\n", evaluation.windows, report.folds);
  json += fmt::format("  \"accuracy\": {},\n  \"lda_accuracy\": {},\n",
                      json_number(report.accuracy()), json_number(report.lda_accuracy));
  json += fmt::format("  \"gestures\": {},\n", json_gestures(report));
  json += fmt::format("  \"confusion\": {},\n", json_confusion(report));
  json += fmt::format("  \"fold_accuracy\": {},\n", json_array(report.fold_accuracy, number));
  json +=
      fmt::format("  \"lda_fold_accuracy\": {},\n", json_array(report.lda_fold_accuracy, number));
  json += fmt::format("  \"threshold_curve\": {},\n",
                      json_array(report.threshold_curve, [](const ThresholdPoint& point) {
                        return fmt::format(
                            R"({{"threshold": {}, "rejection_rate": {}, "error_rate": {}}})",
                            json_number(point.threshold), json_number(point.rejection_rate),
                            json_number(point.error_rate));
                      }));
  // No comma follows the votes, because the members after it are optional and each brings its own
  // leading comma. The document thus stays valid with both, either or neither of them; a new
  // unconditional member belongs above this one.
  json += fmt::format("  \"votes\": {}", json_array(report.votes, [](const VotePoint& point) {
                        return fmt::format(R"({{"vote": {}, "instability": {}, "accuracy": {}}})",
                                           point.vote_length, json_number(point.instability),
                                           json_number(point.accuracy));
                      }));
  if (evaluation.held_out) {
    json += fmt::format(",\n  \"leave_one_session_out\": {}", json_held_out(evaluation));
  }
  if (report.provenance) json += fmt::format(",\n  \"made\": {}", json_provenance(*report.provenance));
  return json + "\n}\n";
}

}  // namespace vemora::cli
