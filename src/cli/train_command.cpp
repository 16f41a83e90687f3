// vemora_cli train: the window's Train Model on saved sessions, written as the model
// file the window's Save Session writes (and its Load Model opens).
#include <filesystem>
#include <ostream>

#include "cli/command.h"
#include "cli/output_file.h"
#include "cli/trained_sessions.h"
#include "core/session/session_file_names.h"
#include "core/text.h"
#include "core/utf8_path.h"

namespace vemora::cli {
namespace {

// The short form is 0 where there is none; --force alone takes no value.
constexpr OptionSpec options[] = {{"groups", 0, true}, {"output", 'o', true}, {"force", 0, false}};

constexpr std::string_view help =
    "Usage: vemora_cli train SESSION... --groups GROUP[,GROUP...] [-o MODEL] [--force]\n"
    "\n"
    "Trains the gesture classifier on saved sessions exactly as the window's Train Model\n"
    "does, and writes the model file that Save Session would write (Load Model opens it).\n"
    "Several sessions are pooled: the gestures of all of them, the rows of one gesture\n"
    "appended in the order the sessions are given.\n"
    "\n"
    "  SESSION          a raw file of the save (rec/2026_12_16_1030_raw_closed.csv) or the\n"
    "                   save's folder and stamp (rec/2026_12_16_1030_)\n"
    "  --groups LIST    the channel groups to train on, as the training check boxes:\n"
    "                   FMG, GRAVITY, ANGULAR_VELOCITY, LINEAR_ACCELERATION, EULER_ANGLES\n"
    "  -o, --output F   the model file (default: trained_svm_model_STAMP.sav in the current\n"
    "                   folder, STAMP being the first session's)\n"
    "  --force          replace an existing output file (otherwise it is refused)\n"
    "\n"
    "Exit codes: 0 written, 1 the sessions do not read or the training failed, 2 usage.\n";

// Resolves the options, reads the sessions, settles the output path, trains and writes, in that
// order. Each step that can refuse cheaply comes before the training.
int run(const ParsedArguments& arguments, Streams streams) {
  // Groups are required here, so a missing --groups is a usage error before any file is read.
  const std::array<bool, 5> ticked = groups_option(arguments, true);
  const std::vector<LoadedSession> sessions = load_sessions(arguments.positional, streams.err);
  // The default name needs the first session's stamp, which is why the path is settled only after
  // loading. With several sessions the order given therefore decides the name: a first stamp of
  // 2026_12_16_1030_ names the file, whatever the others are.
  const std::filesystem::path output = path_from_utf8(
      arguments.value("output").value_or(model_file_name(sessions.front().session.stamp)));
  const bool force = arguments.flag("force");
  // Comes before the training, so that a taken name does not cost a whole training run;
  // write_output refuses again if the name was taken meanwhile.
  refuse_existing(output, force);

  const RecordedTraining trained = train_sessions(sessions, ticked, streams.err);
  write_output(output, model_text_of(trained), force);
  // Reported only after the write succeeded, since write_output throws otherwise: the path, the
  // classes with their gestures, and the chosen columns.
  streams.out << "Model written to " << utf8_of(output) << "\n"
              << text::class_mapping(trained.set.classification_definition) << "\n"
              << text::quoted_list(trained.training.chosen_data_header) << "\n";
  return exit_ok;
}

}  // namespace

const Command train_command{"train", "train a model on sessions and write its model file", help,
                            options, run};

}  // namespace vemora::cli
