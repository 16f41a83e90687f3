// vemora_cli evaluate: how well the window's training generalises on saved sessions: the
// model report's blocked cross-validation and, across sessions, leave-one-session-out.
#include <filesystem>
#include <ostream>

#include "cli/command.h"
#include "cli/evaluation.h"
#include "cli/output_file.h"
#include "cli/trained_sessions.h"
#include "core/console.h"
#include "core/model/cross_validation.h"
#include "core/utf8_path.h"

namespace vemora::cli {
namespace {

// Each entry is the long name, the letter (0 for none) and whether a value follows. run looks the
// options up by these same names: those with a value through value(), force through flag(). A name
// missing here is refused by the parser before run starts.
constexpr OptionSpec options[] = {{"groups", 0, true},
                                  {"folds", 0, true},
                                  {"csv", 0, true},
                                  {"json", 0, true},
                                  {"force", 0, false}};

// The text states the default of 5 folds and the minimum of 2 that run passes to count_value, and
// the field names that the CSV and JSON writers use, so they have to change together.
constexpr std::string_view help =
    "Usage: vemora_cli evaluate SESSION... [--groups LIST] [--folds N] [--csv FILE]\n"
    "                           [--json FILE] [--force]\n"
    "\n"
    "Judges the classifier that train would make from the same sessions and groups:\n"
    "  - blocked cross-validation, as the window's model report: each gesture's windows in\n"
    "    N contiguous folds, the whole pipeline fitted anew on the other folds; printed as\n"
    "    the report's lines (accuracy, recall and precision per gesture, confusion matrix)\n"
    "    and the accuracy per fold, with the linear discriminant baseline beside it;\n"
    "  - with two or more sessions also leave-one-session-out: for each session, a model\n"
    "    trained on all the others (pooled) names the session's windows; the accuracy per\n"
    "    held-out session and their mean.\n"
    "\n"
    "  SESSION          a raw file of the save, or the save's folder and stamp (see train)\n"
    "  --groups LIST    channel groups (FMG, GRAVITY, ANGULAR_VELOCITY, LINEAR_ACCELERATION,\n"
    "                   EULER_ANGLES); default FMG, as the window starts\n"
    "  --folds N        cross-validation folds, at least 2 (default 5)\n"
    "  --csv FILE       the same figures as CSV: the model report's sections\n"
    "                   (gesture,class,windows,recall,precision / true/predicted,... /\n"
    "                   threshold,rejection_rate,error_rate / vote,instability,accuracy /\n"
    "                   fold,svm_accuracy,lda_accuracy with a last row 'all'), then with\n"
    "                   several sessions held_out_session,stamp,windows,correct,accuracy\n"
    "                   with a last row 'mean'; shares are fractions, 'nan' where none\n"
    "  --json FILE      the same figures as JSON: groups, windows, folds, accuracy,\n"
    "                   lda_accuracy, gestures[{gesture,class,windows,recall,precision}],\n"
    "                   confusion[[...]], fold_accuracy[], lda_fold_accuracy[],\n"
    "                   threshold_curve[{threshold,rejection_rate,error_rate}],\n"
    "                   votes[{vote,instability,accuracy}], and with several sessions\n"
    "                   leave_one_session_out{sessions[{session,stamp,windows,correct,\n"
    "                   accuracy}],mean_accuracy}; null where a share does not exist\n"
    "  --force          replace existing output files (otherwise they are refused)\n"
    "\n"
    "Exit codes: 0 judged, 1 the sessions do not read or cannot be judged, 2 usage.\n";

// Gives the output path, or nothing when the option is absent. The check for an existing file is
// made here, ahead of the training, so that a refused output costs no computing time.
std::optional<std::filesystem::path> path_option(const ParsedArguments& arguments,
                                                 std::string_view name, bool force) {
  const auto value = arguments.value(name);
  if (!value) return std::nullopt;
  std::filesystem::path path = path_from_utf8(*value);
  refuse_existing(path, force);
  return path;
}

// Judges the pooled training by folds. A validation without a report becomes a WorkError carrying
// its reason, which run_command turns into exit code 1.
ModelReport cross_validated(const RecordedTraining& trained, std::size_t folds, std::ostream& err) {
  err << "Cross-validating in " << folds << " folds\n" << std::flush;
  CrossValidation validation = cross_validate(trained.training.svm_data, trained.training.labels,
                                              trained.set.classification_definition, folds);
  if (!validation.report) {
    throw WorkError("the model cannot be judged: " + validation.why_not);
  }
  // cross_validate is not given the provenance, so it is attached here; evaluation_json writes its
  // "made" member only when it is present.
  validation.report->provenance = trained.provenance;
  // The report sits inside an optional of a local object, so it would be copied without the
  // explicit move.
  return std::move(*validation.report);
}

LeaveOneSessionOut held_out(const std::vector<LoadedSession>& sessions,
                            const std::array<bool, 5>& ticked, std::ostream& err) {
  // The callback gets a session's zero-based index and uses it for progress: i = 0 of three
  // sessions prints "1 of 3".
  return leave_one_session_out(recordings_of(sessions), ticked, [&](std::size_t i) {
    // Console lines still waiting go out first, so that the progress line comes after them.
    console::flush();
    err << "Holding out session " << i + 1 << " of " << sessions.size() << ": "
        << sessions[i].argument << "\n"
        << std::flush;
  });
}

// Options and output paths are checked before any session is loaded, and results are printed only
// when all judging is done. A failure during training or judging therefore leaves standard output
// without a partial table.
int run(const ParsedArguments& arguments, Streams streams) {
  const std::array<bool, 5> ticked = groups_option(arguments, false);
  // The default goes through the same check as a typed value. Fewer than 2 folds would leave no
  // other fold to train on.
  const std::size_t folds = count_value("folds", arguments.value("folds").value_or("5"), 2);
  const bool force = arguments.flag("force");
  const auto csv_path = path_option(arguments, "csv", force);
  const auto json_path = path_option(arguments, "json", force);
  const std::vector<LoadedSession> sessions = load_sessions(arguments.positional, streams.err);

  Evaluation evaluation;
  evaluation.ticked = ticked;
  {
    // The block ends the life of the pooled training before the held-out trainings begin, so its
    // data is not kept in memory beside theirs. What is needed later, the window count and the
    // report, is stored in evaluation first.
    const RecordedTraining trained = train_sessions(sessions, ticked, streams.err);
    evaluation.windows = trained.training.labels.size();
    evaluation.report = cross_validated(trained, folds, streams.err);
  }
  // A single session has no others to train on. held_out then stays empty, and all three output
  // forms leave their section out.
  if (sessions.size() >= 2) {
    for (const LoadedSession& loaded : sessions) {
      // Names and stamps are appended in the order of sessions, which is also the order handed to
      // held_out(); the writers pair them with the results by index.
      evaluation.session_names.push_back(loaded.argument);
      evaluation.session_stamps.push_back(loaded.session.stamp);
    }
    evaluation.held_out = held_out(sessions, ticked, streams.err);
  }
  console::flush();

  // The table is printed before the files are written, so a file that cannot be written still
  // leaves the figures on standard output.
  print_evaluation(streams.out, evaluation);
  if (csv_path) {
    write_csv_output(
        *csv_path, [&](CsvWriter& csv) { write_evaluation_csv(csv, evaluation); }, force);
  }
  if (json_path) write_output(*json_path, evaluation_json(evaluation), force);
  return exit_ok;
}

}  // namespace

// A const object at namespace scope is private to its source file by default; the extern
// declaration in command.h is what lets the command table refer to this one.
const Command evaluate_command{
    "evaluate", "cross-validate the training on sessions, and across sessions", help, options, run};

}  // namespace vemora::cli
