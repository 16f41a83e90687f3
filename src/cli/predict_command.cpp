// vemora_cli predict: a saved session classified window by window as the live test
// classifies the armband's stream, written as the testing log.
#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <span>

#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/session_argument.h"
#include "core/model/live_window.h"
#include "core/model/model_file.h"
#include "core/model/model_report.h"
#include "core/session/csv_tables.h"
#include "core/utf8_path.h"

namespace vemora::cli {
namespace {

constexpr OptionSpec options[] = {{"output", 'o', true}, {"force", 0, false}};

constexpr std::string_view help =
    "Usage: vemora_cli predict MODEL SESSION [-o FILE] [--force]\n"
    "\n"
    "Classifies a saved session with a model file as the live test would have: over each\n"
    "gesture's rows (the gestures in the order they were recorded), a window of 75 rows\n"
    "every 50 rows, the RMS of the model's own feature columns, and the model's class.\n"
    "Writes the testing log's form (as Save Session's testing.csv): columns 0..k-1 the\n"
    "window's RMS values, k the predicted class, k+1 the t of the window's last row.\n"
    "On standard error: for each gesture the model names, the share of its windows\n"
    "named as the gesture it was recorded as, and the share over all of them.\n"
    "\n"
    "  MODEL            a model file (.sav) from Save Session or vemora_cli train\n"
    "  SESSION          a raw file of the save, or the save's folder and stamp (see train)\n"
    "  -o, --output F   write the log to F instead of standard output\n"
    "  --force          replace an existing output file (otherwise it is refused)\n"
    "\n"
    "Exit codes: 0 classified, 1 the model or the session does not read, 2 usage.\n";

// The live test's windows over the rows of one recording.
constexpr std::size_t window_step = 50;

// Counts only windows that got a class; skipped ones are in neither figure.
struct Tally {
  std::size_t windows = 0;
  std::size_t correct = 0;
};

// The windows of `rows` as log rows; the recorded gesture's tally when the model names it.
void classify_gesture(const ModelFileContent& model, const std::vector<std::size_t>& columns,
                      const std::string& gesture, const SampleRows& rows,
                      std::vector<TestingRow>& log, std::map<std::string, Tally>& tallies,
                      std::size_t& skipped) {
  // Stays empty when the model has no class of this gesture's name. Such windows are still
  // classified and logged, but there is no right answer to count them against.
  std::optional<int> recorded_class;
  for (const auto& [number, name] : model.class_names) {
    if (name == gesture) recorded_class = number;
  }
  // With 75 rows a window, a recording of 200 rows gives windows starting at 0, 50 and 100; one at
  // 150 would need 225 rows. Rows left at the end are not classified, and a recording shorter than
  // one window gives none. Adding on the left side avoids an unsigned subtraction that would wrap
  // for short recordings.
  for (std::size_t start = 0; start + live_window_length <= rows.size(); start += window_step) {
    const std::span<const SampleRow> window(rows.data() + start, live_window_length);
    TestingRow row = window_rms(window, columns);
    const std::optional<int> predicted = model.pipeline.predict(row);
    // No class comes back for a window holding a value that is not finite. It leaves no row in the
    // log, so the log can have fewer rows than there were windows.
    if (!predicted) {
      ++skipped;
      continue;
    }
    if (recorded_class) {
      // The entry is made with the first counted window, so a gesture without any classified
      // window does not appear in the tallies.
      Tally& tally = tallies[gesture];
      ++tally.windows;
      if (*predicted == *recorded_class) ++tally.correct;
    }
    // The class and the time must follow the RMS values in this order: they become columns k and
    // k+1 of the log, k being the number of feature columns.
    row.push_back(*predicted);
    row.push_back(window.back()[t_column]);
    log.push_back(std::move(row));
  }
}

// Prints the gestures in the map's order, by name, not in the order recorded. The last line pools
// the windows and does not average the shares: 9 of 10 and 10 of 30 give 19 of 40, 47.5 percent,
// where the mean of the two shares would be about 62.
void print_accuracy(std::ostream& err, const std::map<std::string, Tally>& tallies,
                    std::size_t skipped) {
  if (skipped > 0) {
    err << skipped << " window" << (skipped == 1 ? "" : "s")
        << " skipped: holding a value that is not a finite number\n";
  }
  if (tallies.empty()) {
    err << "No gesture of the session is named by the model: no accuracy\n";
    return;
  }
  Tally all;
  for (const auto& [gesture, tally] : tallies) {
    err << fmt::format(
        "{}: {} of {} windows named right ({})\n", gesture, tally.correct, tally.windows,
        tally.windows ? percent(double(tally.correct) / double(tally.windows)) : "-");
    all.windows += tally.windows;
    all.correct += tally.correct;
  }
  if (all.windows > 0) {
    err << fmt::format("Accuracy: {} of {} windows ({})\n", all.correct, all.windows,
                       percent(double(all.correct) / double(all.windows)));
  }
}

int run(const ParsedArguments& arguments, Streams streams) {
  if (arguments.positional.size() != 2) {
    throw UsageError("name the MODEL file and one SESSION");
  }
  const auto output = arguments.value("output");
  const bool force = arguments.flag("force");
  // Refused before the model and the session are read, so that no work is done for an output that
  // cannot be put in place. The write itself checks again.
  if (output) refuse_existing(path_from_utf8(*output), force);

  const ModelFileContent model = load_model_file(path_from_utf8(arguments.positional[0]));
  const std::vector<LoadedSession> sessions =
      load_sessions(std::span(arguments.positional).subspan(1), streams.err);
  // The features are looked up by name in the model, so the session's windows are reduced to the
  // columns this model was trained on.
  const std::vector<std::size_t> columns = column_indices(model.pipeline.feature_names());

  std::vector<TestingRow> log;
  std::map<std::string, Tally> tallies;
  std::size_t skipped = 0;
  // Each recording is cut into windows by itself, so no window spans two gestures. The log, the
  // tallies and the skipped count run on across them.
  for (const auto& [gesture, rows] : sessions.front().session.raw) {
    classify_gesture(model, columns, gesture, rows, log, tallies, skipped);
  }
  const std::size_t k = columns.size();
  // One fill serves both ways of output, so the file and standard output get the same table. It
  // holds references to locals and must not outlive this call.
  const auto fill = [&](CsvWriter& csv) { write_testing_log(csv, log, k); };
  if (output) {
    write_csv_output(path_from_utf8(*output), fill, force);
  } else {
    CsvWriter csv([&](std::string_view chunk) { streams.out << chunk; });
    fill(csv);
    // Hands on what the writer still holds before it goes out of scope.
    csv.flush();
  }
  // Goes to the error stream, so that standard output carries nothing but the log and can be piped
  // on.
  print_accuracy(streams.err, tallies, skipped);
  return exit_ok;
}

}  // namespace

const Command predict_command{"predict", "classify a session's windows with a model file", help,
                              options, run};

}  // namespace vemora::cli
