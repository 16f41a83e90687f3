// The model report: after each successful training a job estimates how well the new
// model generalises (blocked cross-validation with the training's own pipeline), prints
// the figures and hands them to the "Model report" dialog and to Save Session.
//
// Each training and each Reset data advance model_generation_ (under the session lock).
// A job's report is put in place only while its generation is the newest, so a report
// is never shown or saved for a model other than the one it judged; a job whose model
// has gone gives up at its next fold.
#include <QString>
#include <mutex>

#include "core/console.h"
#include "core/model/cross_validation.h"
#include "mainwindow.h"
#include "model_report_dialog.h"

namespace vemora {

void MainWindow::clear_model_report(const QString& why) {
  {
    std::lock_guard lock(session_mutex_);
    model_report.reset();
    ++model_generation_;
  }
  report_dialog->show_no_report(why);
}

void MainWindow::make_model_report(std::uint64_t generation, const FeatureTable& data,
                                   const std::vector<int>& labels,
                                   const std::map<int, std::string>& gestures,
                                   const ModelProvenance& provenance) {
  const auto outdated = [this, generation] {
    std::lock_guard lock(session_mutex_);
    return model_generation_ != generation;
  };
  CrossValidation result =
      cross_validate(data, labels, gestures, report_folds, [&] { return closing() || outdated(); });
  if (result.report) result.report->provenance = provenance;
  {
    std::lock_guard lock(session_mutex_);
    if (model_generation_ != generation) return;
    model_report = result.report;
  }
  if (result.report) {
    for (const std::string& line : report_lines(*result.report)) console::line(line);
  } else {
    console::print("No model report: {}", result.why_not);
  }
  post_gui([this, generation, result] {
    {
      std::lock_guard lock(session_mutex_);
      if (model_generation_ != generation) return;
    }
    if (result.report) {
      report_dialog->show_report(*result.report);
    } else {
      report_dialog->show_no_report(QString::fromStdString("No model report: " + result.why_not));
    }
  });
}

}  // namespace vemora
