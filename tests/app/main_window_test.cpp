// The main window as constructed: its run-time settings on top of the form, the gesture
// list, the dialogs and the menu actions.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPointer>
#include <QThread>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "about_window.h"
#include "app_test_support.h"
#include "core/console.h"
#include "mainwindow.h"
#include "model_report_dialog.h"
#include "output_window.h"

namespace vemora {
namespace {

// Receives the pages that the Help menu asks the desktop to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Kept in the order of the requests, so index 0 is the page of the first action triggered.
  std::vector<QUrl> opened;

 public slots:
  // QDesktopServices calls this by the name given to setUrlHandler, so it must stay a slot taking
  // one QUrl, and a new name must be changed in that string too.
  void open(const QUrl& url) { opened.push_back(url); }
};

// Leaves construction to each test, so that a test can first put pictures into the working
// directory or leave it empty. Call make_window before anything that reads the window, list_texts
// included.
class MainWindowTest : public testing::WorkingDirectoryTest {
 protected:
  void TearDown() override {
    // The QPointer is null once the window has deleted itself on close, and deleting null does
    // nothing, so this also suits the tests that close it. The window goes before the base class
    // cleans up.
    delete window.data();
    WorkingDirectoryTest::TearDown();
  }

  // The window is made on the heap as the program does: it deletes itself on close.
  void make_window() {
    // The capture ends with this function, so console_lines holds just what was printed during
    // construction.
    console::Capture capture;
    window = new MainWindow;
    console_lines = capture.lines();
  }

  // Reads column 0 of the top-level items in list order, so the result can be compared directly
  // with the catalogue's keys.
  std::vector<std::string> list_texts() const {
    std::vector<std::string> names;
    for (int i = 0; i < window->treeWidgetGestures->topLevelItemCount(); ++i) {
      names.push_back(window->treeWidgetGestures->topLevelItem(i)->text(0).toStdString());
    }
    return names;
  }

  QPointer<MainWindow> window;
  std::vector<std::string> console_lines;
};

TEST_F(MainWindowTest, ConstructionAppliesItsSettingsOnTopOfTheForm) {
  // The pictures must exist before the window is made: in an empty directory the icon, the image
  // and the tray icon all stay null.
  add_resources();
  make_window();

  EXPECT_EQ(window->windowTitle(), "Vemora Quelto");
  EXPECT_FALSE(window->windowIcon().isNull());

  // Qt::ReturnByValue selects the overload that returns a pixmap object instead of a pointer.
  EXPECT_FALSE(window->labelImageFrame->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(window->labelImageFrame->hasScaledContents());
  EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
  ASSERT_NE(window->tray, nullptr);
  EXPECT_FALSE(window->tray->icon().isNull());

  EXPECT_EQ(window->recordingLineEdit->text(), "5");
  EXPECT_EQ(window->recordingLineEdit->font().pointSize(), 10);
  EXPECT_EQ(window->progressBarRecording->font().pointSize(), 10);
  EXPECT_EQ(window->progressBarRecording->format(), "Current gesture: %p %");
  EXPECT_EQ(window->treeWidgetGestures->font().pointSize(), 12);
  EXPECT_EQ(window->treeWidgetGestures->frameShape(), QFrame::NoFrame);
  // Compared character by character, so even a change of spacing in the style sheet must be
  // repeated here.
  EXPECT_EQ(window->treeWidgetGestures->styleSheet(),
            "QTreeView { border: none; background: transparent; outline:none; }"
            "QTreeView::item:!selected:hover { border: 1px solid #AAAAAA}"
            "QTreeView::item:selected { border: 1px solid #0053A6}");

  EXPECT_FALSE(window->radioButtonEV3->isEnabled());
  EXPECT_FALSE(window->eV3MACAddressLineEdit->isEnabled());
  EXPECT_TRUE(window->radioButtonNoDevice->isChecked());
  EXPECT_EQ(window->eV3MACAddressLineEdit->placeholderText(), "xx:xx:xx:xx:xx:xx");
  EXPECT_TRUE(window->eV3MACAddressLineEdit->toolTip().endsWith("00:16:53:00:00:01"));
  EXPECT_TRUE(window->eV3MACAddressLineEdit->text().isEmpty());

  EXPECT_EQ(window->tabWidget->currentIndex(), 0);
  EXPECT_TRUE(window->tabSetup->isEnabled());
  EXPECT_FALSE(window->tabRecord->isEnabled());
  EXPECT_FALSE(window->tabTesting->isEnabled());

  const std::string threads_line =
      "Multithreading with maximum " + std::to_string(QThread::idealThreadCount()) + " threads";
  // The whole list is compared, so one more line printed by the constructor fails this check.
  EXPECT_EQ(console_lines, std::vector<std::string>{threads_line});
  EXPECT_EQ(window->threadpool.maxThreadCount(), QThread::idealThreadCount());
  // The window has a pool of its own, so waiting for its jobs does not depend on work queued in
  // the global pool.
  EXPECT_NE(&window->threadpool, QThreadPool::globalInstance());
}

TEST_F(MainWindowTest, SessionStateStartsEmptyWithTheBuiltInSettings) {
  make_window();
  // Held to the end of the test, while the session state is read.
  std::lock_guard<std::mutex> lock(window->session_mutex_);

  EXPECT_FALSE(window->TEST_ONGOING);
  EXPECT_FALSE(window->RECORDING_FIRST);
  EXPECT_FALSE(window->RECORDING_FINISHED);
  EXPECT_FALSE(window->MODEL_TRAINED);
  EXPECT_FALSE(window->TESTED);
  EXPECT_FALSE(window->EV3_CONNECTED);
  EXPECT_EQ(window->ev3Gestures,
            (std::vector<std::string>{"closed", "extension", "flexion", "straight"}));

  const Settings& settings = window->settings_default;
  EXPECT_EQ(settings.overlap, 25);
  EXPECT_EQ(settings.nonoverlap, 50);
  EXPECT_EQ(settings.rectime, 5);
  EXPECT_EQ(settings.percentage_for_training, 0.8);
  EXPECT_EQ(settings.classifier, "");

  EXPECT_TRUE(window->data_struct.raw.empty());
  EXPECT_TRUE(window->data_struct.raw_cut.empty());
  EXPECT_TRUE(window->data_struct.cut_rms.empty());
  EXPECT_TRUE(window->data_struct.testing_data.empty());
  EXPECT_FALSE(window->rbf_kernel_svm_clf.fitted());
  EXPECT_EQ(window->header, vemora::header);
  EXPECT_EQ(window->header_imu, vemora::header_imu);
  EXPECT_EQ(window->header_fsr.size(), 8u);
}

TEST_F(MainWindowTest, GestureListHoldsTheCatalogueUncheckedAndCheckable) {
  // Three pictures in the main folder and one in a subfolder make the four gestures expected
  // below.
  add_resources({"fist", "open", "point"});
  testing::write_picture("hand_pic/more/wave.png");
  make_window();

  EXPECT_TRUE(window->treeWidgetGestures->isHeaderHidden());
  EXPECT_EQ(list_texts(), window->gestures.keys());
  EXPECT_EQ(window->gestures.size(), 4u);
  EXPECT_EQ(window->gestures.keys().back(), "wave");  // subfolders after the folder's files
  EXPECT_EQ(window->gestures.at("wave"), std::vector<std::string>{"./hand_pic/more/wave.png"});
  for (int i = 0; i < window->treeWidgetGestures->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = window->treeWidgetGestures->topLevelItem(i);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(item->flags().testFlag(Qt::ItemIsUserCheckable));
    EXPECT_TRUE(item->flags().testFlag(Qt::ItemIsAutoTristate));
    EXPECT_TRUE(item->flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_TRUE(item->flags().testFlag(Qt::ItemIsSelectable));
  }
}

TEST_F(MainWindowTest, EmptyWorkingDirectoryGivesEmptyPicturesAndList) {
  make_window();

  EXPECT_TRUE(window->windowIcon().isNull());
  EXPECT_TRUE(window->labelImageFrame->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(window->tray->icon().isNull());
  EXPECT_EQ(window->treeWidgetGestures->topLevelItemCount(), 0);
  EXPECT_TRUE(window->gestures.empty());
  EXPECT_TRUE(window->about_dialog->labelLogo->text().isEmpty());

  // Showing the window checks that it also opens with null pictures and an empty list.
  window->show();
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, DialogsStartHiddenAndEachMenuShowsTheSameOneAgain) {
  make_window();
  window->show();
  ASSERT_NE(window->output_dialog, nullptr);
  ASSERT_NE(window->about_dialog, nullptr);
  EXPECT_EQ(window->output_dialog->parent(), window.data());
  EXPECT_EQ(window->about_dialog->parent(), window.data());
  EXPECT_FALSE(window->output_dialog->isVisible());
  EXPECT_FALSE(window->about_dialog->isVisible());

  struct Menu {
    QAction* action;
    QDialog* dialog;
    QPushButton* close;
  };
  // The table holds plain pointers into the window, so it can be filled only after make_window and
  // used only while the window exists.
  const std::vector<Menu> menus = {
      {window->actionShow_output, window->output_dialog, window->output_dialog->pushButtonClose},
      {window->actionAbout, window->about_dialog, window->about_dialog->pushButtonClose},
      {window->actionShow_model_report, window->report_dialog,
       window->report_dialog->pushButtonClose},
  };
  for (const Menu& menu : menus) {
    SCOPED_TRACE(menu.dialog->objectName().toStdString());
    // More than one round is needed to show that a dialog closed by its button can be opened
    // again.
    for (int round = 0; round < 3; ++round) {
      menu.action->trigger();
      // The second trigger meets a dialog that is already open; it must stay visible, not toggle
      // off.
      menu.action->trigger();
      EXPECT_TRUE(menu.dialog->isVisible());
      EXPECT_FALSE(menu.dialog->isModal());
      menu.close->click();
      EXPECT_FALSE(menu.dialog->isVisible());
    }
  }
  // Each action has been triggered six times by now (3 rounds of 2), so a dialog created per
  // trigger would show up here as extra children.
  EXPECT_EQ(window->findChildren<OutputWindow*>().size(), 1);
  EXPECT_EQ(window->findChildren<AboutWindow*>().size(), 1);
  EXPECT_EQ(window->findChildren<ModelReportDialog*>().size(), 1);
}

TEST_F(MainWindowTest, ExitAndTheCloseBoxBothDeleteTheWindow) {
  // Each way of closing needs a fresh window, because the previous round's window has deleted
  // itself.
  for (bool by_menu : {true, false}) {
    SCOPED_TRACE(by_menu ? "File, Exit" : "close box");
    make_window();
    window->show();
    if (by_menu) {
      window->actionExit->trigger();
    } else {
      window->close();
    }
    // Qt deletes a WA_DeleteOnClose window through deleteLater, so the pointer turns null only
    // when the event loop handles that event, not when close returns.
    EXPECT_TRUE(testing::wait_until([&] { return window.isNull(); }));
  }
}

TEST_F(MainWindowTest, HelpMenuOpensTheUserGuideAndDownloadsPages) {
  make_window();
  UrlRecorder recorder;
  // Must be set before the actions are triggered; otherwise the pages would go to the desktop's
  // browser.
  QDesktopServices::setUrlHandler("https", &recorder, "open");

  window->actionDocumentation->trigger();
  window->actionUpdates->trigger();
  // The handler is process-wide and refers to a local object, so it is removed before the
  // assertion below, which could leave the test early.
  QDesktopServices::unsetUrlHandler("https");

  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(recorder.opened.size(), 2u);
  EXPECT_EQ(recorder.opened[0].scheme(), "https");
  EXPECT_EQ(recorder.opened[0].path(), "/userguide-ostra-band/");
  EXPECT_EQ(recorder.opened[1].path(), "/downloads/");
  // The two hosts are compared with each other and not with a fixed name, so the test passes for
  // any site as long as both pages are on it.
  EXPECT_EQ(recorder.opened[0].host(), recorder.opened[1].host());
  EXPECT_FALSE(recorder.opened[0].host().isEmpty());
}

}  // namespace
}  // namespace vemora

#include "main_window_test.moc"
