// Construction of the main window, its menu actions and the wiring of every control.
#include "mainwindow.h"

#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidgetItem>

#include "about_window.h"
#include "control_menu.h"
#include "core/console.h"
#include "dirs.h"
#include "model_report_dialog.h"
#include "motion_test_dialog.h"
#include "output_window.h"
#include "web_pages.h"

namespace vemora {
namespace {

constexpr const char* window_title = "Vemora Quelto";
constexpr const char* progress_format = "Current gesture: %p %";
constexpr const char* gesture_list_style =
    "QTreeView { border: none; background: transparent; outline:none; }"
    "QTreeView::item:!selected:hover { border: 1px solid #AAAAAA}"
    "QTreeView::item:selected { border: 1px solid #0053A6}";

// An icon made straight from a file name is never null, even when the file is missing;
// going through the pixmap gives the empty icon that a missing file should give.
QIcon icon_from(const QString& path) { return QIcon(QPixmap(path)); }

}  // namespace

// The numbered steps are the order in which the window is put together; each later
// step relies on the ones before it.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  // 2. The tray icon. Qt warns about a tray icon without a picture, so a missing logo
  //    leaves it hidden instead.
  tray = std::make_unique<QSystemTrayIcon>(icon_from(DIRS.logo_white));
  if (!tray->icon().isNull()) tray->setVisible(true);

  // 3, 4. Closing deletes the window (which ends the event loop as the last window).
  setAttribute(Qt::WA_DeleteOnClose);
  setupUi(this);

  // 5, 6. Icon, title and the white logo in the picture frame; every picture shown
  //    there later is stretched to fill the frame.
  setWindowIcon(icon_from(DIRS.logo));
  setWindowTitle(window_title);
  labelImageFrame->setPixmap(QPixmap(DIRS.logo_white));
  labelImageFrame->setScaledContents(true);

  // 7. Fonts: 10 pt for the recording field and the progress bar; 12 pt, taken from
  //    the progress bar as the form made it, for the gesture list (step 14).
  QFont recording_font = recordingLineEdit->font();
  recording_font.setPointSize(10);
  QFont gesture_list_font = progressBarRecording->font();
  gesture_list_font.setPointSize(12);
  recordingLineEdit->setFont(recording_font);
  progressBarRecording->setFont(recording_font);

  // 8, 9.
  progressBarRecording->setFormat(progress_format);
  treeWidgetGestures->setFrameShape(QFrame::NoFrame);
  treeWidgetGestures->setStyleSheet(gesture_list_style);

  // 10. The dialogs live as long as the window and are only hidden when closed.
  output_dialog = new OutputWindow(this, signal_feed);
  about_dialog = new AboutWindow(this);
  report_dialog = new ModelReportDialog(this);
  motion_test_dialog = new MotionTestDialog(this);

  // 11.
  console::print("Multithreading with maximum {} threads", threadpool.maxThreadCount());

  // 12, 13. The column lists, flags, settings and the empty session store are member
  //    initialisers (see mainwindow.h).

  // 14.
  gestures = scan_gesture_catalogue(DIRS.tasks);
  fill_gesture_list();
  treeWidgetGestures->setFont(gesture_list_font);

  // 15.
  wire_signals();
}

MainWindow::~MainWindow() { end_jobs(); }

// One unticked check item per catalogue entry, in catalogue order.
void MainWindow::fill_gesture_list() {
  treeWidgetGestures->setHeaderHidden(true);
  for (const auto& [name, paths] : gestures) {
    auto* item = new QTreeWidgetItem(treeWidgetGestures);
    item->setText(0, QString::fromStdString(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    item->setCheckState(0, Qt::Unchecked);
  }
}

// Every connection of the window, in one place and in this order. The handlers of the
// later concerns are connected at their marked lines by the files that define them.
void MainWindow::wire_signals() {
  connect(pushButtonConnect, &QPushButton::clicked, this, &MainWindow::connection_state_change);
  connect(pushButtonCalibrate, &QPushButton::clicked, this, &MainWindow::run_calibrate);
  connect(pushButtonCalibrationReset, &QPushButton::clicked, this, &MainWindow::send_reset_gain);
  connect(pushButtonStartRecording, &QPushButton::clicked, this,
          &MainWindow::recording_state_change);
  connect(pushButtonResetData, &QPushButton::clicked, this, &MainWindow::reset_data);
  connect(pushButtonTrainModel, &QPushButton::clicked, this, &MainWindow::train_model);
  for (QCheckBox* box : {checkBoxPipeFMG, checkBoxPipeGravity, checkBoxPipeAngularVelocity,
                         checkBoxPipeLinearAcceleration, checkBoxPipeEulerAngles}) {
    connect(box, &QCheckBox::stateChanged, this, &MainWindow::data_type_state_change);
  }

  recordingLineEdit->setText(QString::number(settings_default.rectime));

  connect(pushButtonStartTesting, &QPushButton::clicked, this, &MainWindow::run_test);
  connect(pushButtonStopTesting, &QPushButton::clicked, this, &MainWindow::stop_test);

  // The EV3 controls open only after a training that covers all four drive gestures.
  radioButtonEV3->setEnabled(false);
  eV3MACAddressLineEdit->setEnabled(false);
  // The form's 131 px field at 12 pt shows the pattern whole, where the 17 characters of
  // a real address were cut; the address an empty field stands for is in the tooltip.
  eV3MACAddressLineEdit->setPlaceholderText("xx:xx:xx:xx:xx:xx");
  eV3MACAddressLineEdit->setToolTip(
      QString::fromStdString("Empty: the default brick, " + settings_default.ev3_mac));

  connect(actionShow_output, &QAction::triggered, this, &MainWindow::show_output_dialog);
  connect(actionShow_model_report, &QAction::triggered, this, &MainWindow::show_report_dialog);
  connect(actionExit, &QAction::triggered, this, &QMainWindow::close);
  connect(actionAbout, &QAction::triggered, this, &MainWindow::show_about_dialog);
  connect(actionSave_Session, &QAction::triggered, this, &MainWindow::save_session);
  connect(actionOpen_Session, &QAction::triggered, this, &MainWindow::open_session_dialog);
  connect(actionLoad_Model, &QAction::triggered, this, &MainWindow::load_model_dialog);
  connect(actionDocumentation, &QAction::triggered, this,
          [] { QDesktopServices::openUrl(user_guide_url()); });
  connect(actionUpdates, &QAction::triggered, this,
          [] { QDesktopServices::openUrl(downloads_url()); });
  add_control_menu(*this);
  add_bdf_export_action(*this);  // mainwindow_bdf_export.cpp
}

// Modeless; showing again brings back the same dialog as it was left.
void MainWindow::show_output_dialog() {
  output_dialog->show();
  output_dialog->raise();
  output_dialog->activateWindow();
}

void MainWindow::show_report_dialog() {
  report_dialog->show();
  report_dialog->raise();
  report_dialog->activateWindow();
}

void MainWindow::show_about_dialog() {
  about_dialog->show();
  about_dialog->raise();
  about_dialog->activateWindow();
}

}  // namespace vemora
