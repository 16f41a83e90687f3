// The three forms as built by their setupUi on a bare host: every widget's kind, parent,
// geometry, font size, text and initial state, the layout containers and the menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTreeWidget>
#include <optional>
#include <string>
#include <vector>

#include "ui_about_window.h"
#include "ui_mainwindow.h"
#include "ui_output_window.h"

namespace {

// A default QRect is null, and check_rows takes a null rectangle as the sign to skip the geometry
// check. It shows as the fourth entry of every row whose parent is one of the layout containers.
const QRect laid_out;  // placed by a layout: no geometry of its own to check
// For widgets whose form sets no font size: they inherit the platform's default font, so no fixed
// number would hold on every machine.
constexpr int any_size = -1;

// The tables fill this struct by position, so a field added or moved here must be added or moved
// in every row of the three tables.
struct WidgetRow {
  const char* name;
  const char* kind;
  // The object name of the direct parent widget. A layout is never a widget's parent:
  // recordingLineEdit sits in the nested horizontalLayout_4, yet its row names
  // verticalLayoutWidget_3, the widget that carries the outer layout.
  const char* parent;
  // Relative to the parent widget, not to the window: IndicatorConnection at 140, 260 is measured
  // from the corner of groupBoxConnection.
  QRect geometry;
  int point_size;  // the resolved size, inherited or own
  // Kinds that text_of does not know, such as the tab widget or the progress bar, must have ""
  // here. For a line edit the "" is a real check that the field starts empty.
  const char* text;
  bool enabled;  // the widget's own enabled property, whatever its page
  // A row ending in {} leaves this without a value, which is not the same as false: check_rows
  // then skips the check. Push buttons that cannot be checked still say false, because isChecked()
  // reports false for them.
  std::optional<bool> checked;
};

// The casts test kinds that exclude one another, so their order does not matter. Push buttons,
// check boxes and radio buttons all go through QAbstractButton. Any other widget yields a null
// QString, which toStdString turns into "", matching the empty text in the tables.
QString text_of(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return {};
}

// The ASSERT lines return from this function only. The first missing widget therefore ends the
// check of the rows after it, while the calling test carries on with its next statement.
void check_rows(const QWidget* root, const std::vector<WidgetRow>& rows) {
  for (const WidgetRow& row : rows) {
    SCOPED_TRACE(row.name);
    // findChild searches the whole tree below root but never root itself, so the names in one
    // table must be unique within its form. The same name in another form does no harm, as each
    // form has its own host.
    auto* widget = root->findChild<QWidget*>(row.name);
    ASSERT_NE(widget, nullptr);
    // Of that kind: the program may use a subclass (the graph's canvas draws its traces).
    EXPECT_TRUE(widget->inherits(row.kind)) << widget->metaObject()->className();
    // The next line reads the parent's name, so a widget without a parent has to stop the check
    // here.
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), row.parent);
    if (!row.geometry.isNull()) {
      EXPECT_EQ(widget->geometry(), row.geometry);
    }
    if (row.point_size != any_size) {
      EXPECT_EQ(widget->font().pointSize(), row.point_size);
    }
    EXPECT_EQ(text_of(widget).toStdString(), row.text);
    // Qt sets this attribute when setEnabled(false) is called on the widget itself, whereas
    // isEnabled() is also false below a disabled parent. So pushButtonStartRecording counts as
    // enabled in its row although its page is disabled.
    EXPECT_EQ(!widget->testAttribute(Qt::WA_ForceDisabled), row.enabled);
    if (row.checked) {
      // A row that gives a checked state for something other than a button is a mistake in the
      // table; the cast and the ASSERT report it instead of reading through a null pointer.
      auto* button = qobject_cast<QAbstractButton*>(widget);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->isChecked(), *row.checked);
    }
  }
}

// Within `root`, the table's widgets appear in depth-first object order, which is the
// order in which setupUi made them. (A tab widget reorders its pages among themselves, so
// the main window is checked page by page.)
void check_creation_order(const QWidget* root, const std::vector<WidgetRow>& rows) {
  std::vector<std::string> expected;
  for (const WidgetRow& row : rows) {
    // Rows that are not below root are left out, which lets the main window pass its full table
    // for each page in turn. A widget missing from the form altogether goes unreported here;
    // check_rows is the one that finds it.
    const auto* widget = root->findChild<QWidget*>(row.name);
    if (widget != nullptr) expected.push_back(row.name);
  }
  std::vector<std::string> actual;
  // The search lists a parent before its children and finishes one child's subtree before the next
  // child, so a table must put each container directly ahead of its contents.
  for (const QWidget* widget : root->findChildren<QWidget*>()) {
    const std::string name = widget->objectName().toStdString();
    // Widgets that Qt makes for itself, such as the viewport and scroll bars of the gesture list,
    // have no row and drop out here. A listed name that occurs twice below root is added twice and
    // makes the comparison fail.
    for (const WidgetRow& row : rows) {
      if (name == row.name) actual.push_back(name);
    }
  }
  EXPECT_EQ(actual, expected) << "in " << root->objectName().toStdString();
}

// Finds the layout set on a container widget and checks its type, name and zero margins. The
// function returns a value, so it cannot use the ASSERT macros; it records a failure with EXPECT
// and returns null, and callers must test for null before using the result.
template <typename Layout>
Layout* layout_of(const QWidget* root, const char* container, const char* layout_name) {
  auto* holder = root->findChild<QWidget*>(container);
  EXPECT_NE(holder, nullptr) << container;
  if (holder == nullptr) return nullptr;
  auto* layout = qobject_cast<Layout*>(holder->layout());
  EXPECT_NE(layout, nullptr) << container;
  if (layout == nullptr) return nullptr;
  EXPECT_EQ(layout->objectName().toStdString(), layout_name);
  // A top-level layout takes its margins from the style unless they are set, so zero on all four
  // sides is something the form has to ask for.
  EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0)) << container;
  return layout;
}

// The names of a layout's items in order: widgets and nested layouts by object name,
// spacers as "spacer".
std::vector<std::string> items_of(const QLayout* layout) {
  std::vector<std::string> names;
  for (int i = 0; i < layout->count(); ++i) {
    // The item still belongs to the layout; it is only looked at here and must not be deleted.
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() != nullptr) {
      names.push_back(item->widget()->objectName().toStdString());
    } else if (item->layout() != nullptr) {
      names.push_back(item->layout()->objectName().toStdString());
    } else {
      // A QSpacerItem is not a QObject and has no object name, so a fixed word marks its position.
      names.push_back("spacer");
    }
  }
  return names;
}

// --- main window form ----------------------------------------------------------------------

class MainWindowFormTest : public ::testing::Test {
 protected:
  // Each test gets a new host and a fresh setupUi, so changes made in one test cannot reach
  // another. The host owns the widgets through Qt's parent links, and ui only holds pointers to
  // them. A QApplication must exist before the fixture is built, because the host is a widget.
  void SetUp() override { ui.setupUi(&host); }
  QMainWindow host;
  Ui_MainWindow ui;
};

// One widget per row, as the table it is.
// clang-format off
const std::vector<WidgetRow> main_window_rows = {
    {"tabWidget", "QTabWidget", "centralwidget", {10, 10, 531, 421}, 14, "", true, {}},
    // Setup page
    {"groupBoxConnection", "QGroupBox", "tabSetup", {20, 10, 221, 351}, 12, "Connection", true, {}},
    {"IndicatorConnection", "QFrame", "groupBoxConnection", {140, 260, 21, 21}, 12, "", true, {}},
    {"labelIndicatorConnection", "QLabel", "groupBoxConnection", {30, 250, 91, 41}, 12, "Connected:", true, {}},
    {"pushButtonConnect", "QPushButton", "groupBoxConnection", {20, 90, 179, 81}, 12, "Connect", true, false},
    {"verticalLayoutWidget", "QWidget", "groupBoxConnection", {19, 210, 181, 31}, 12, "", true, {}},
    {"labelConnectionStatus", "QLabel", "verticalLayoutWidget", laid_out, 12, "", true, {}},
    {"groupBoxCalibration", "QGroupBox", "tabSetup", {270, 10, 231, 351}, 12, "Calibrate", true, {}},
    {"labelIndicatorCalibration", "QLabel", "groupBoxCalibration", {30, 250, 91, 41}, 12, "Calibrated:", true, {}},
    {"IndicatorCalibration", "QFrame", "groupBoxCalibration", {150, 260, 21, 21}, 12, "", true, {}},
    {"pushButtonCalibrationReset", "QPushButton", "groupBoxCalibration", {20, 156, 189, 51}, 12, "Reset calibration", false, false},
    {"pushButtonCalibrate", "QPushButton", "groupBoxCalibration", {20, 90, 189, 51}, 12, "Calibrate", false, false},
    {"verticalLayoutWidget_2", "QWidget", "groupBoxCalibration", {30, 210, 171, 31}, 12, "", true, {}},
    {"labelCalibrationCountdown", "QLabel", "verticalLayoutWidget_2", laid_out, 12, "", true, {}},
    // Record page
    {"groupBox_3", "QGroupBox", "tabRecord", {20, 140, 231, 171}, 12, "Training configuration", true, {}},
    {"pushButtonTrainModel", "QPushButton", "groupBox_3", {10, 130, 171, 31}, 12, "Train Model", false, false},
    {"IndicatorModelTrained", "QFrame", "groupBox_3", {190, 130, 31, 31}, 12, "", true, {}},
    {"gridLayoutWidget", "QWidget", "groupBox_3", {9, 36, 217, 91}, 12, "", true, {}},
    {"checkBoxPipeEulerAngles", "QCheckBox", "gridLayoutWidget", laid_out, 10, "Euler Angles", false, false},
    {"checkBoxPipeFMG", "QCheckBox", "gridLayoutWidget", laid_out, 10, "FMG", false, true},
    {"checkBoxPipeGravity", "QCheckBox", "gridLayoutWidget", laid_out, 10, "Gravity", false, false},
    {"checkBoxPipeAngularVelocity", "QCheckBox", "gridLayoutWidget", laid_out, 10, "Angular vel.", false, false},
    {"checkBoxPipeLinearAcceleration", "QCheckBox", "gridLayoutWidget", laid_out, 10, "Linear acc.", false, false},
    {"groupBox_2", "QGroupBox", "tabRecord", {270, 10, 231, 301}, 12, "Choose Gestures", true, {}},
    {"treeWidgetGestures", "QTreeWidget", "groupBox_2", {0, 30, 231, 271}, 12, "", true, {}},
    {"groupBox_4", "QGroupBox", "tabRecord", {20, 10, 231, 121}, 12, "Record", true, {}},
    {"verticalLayoutWidget_3", "QWidget", "groupBox_4", {10, 30, 211, 83}, 12, "", true, {}},
    {"recordingTimeLabel", "QLabel", "verticalLayoutWidget_3", laid_out, 12, "Recording time:", true, {}},
    {"recordingLineEdit", "QLineEdit", "verticalLayoutWidget_3", laid_out, 16, "", true, {}},
    {"pushButtonStartRecording", "QPushButton", "verticalLayoutWidget_3", laid_out, 12, "Start recording", true, false},
    {"pushButtonResetData", "QPushButton", "verticalLayoutWidget_3", laid_out, 12, "Reset data", true, false},
    {"progressBarRecording", "QProgressBar", "tabRecord", {18, 330, 481, 31}, 14, "", true, {}},
    // Testing page
    {"groupBoxInitiate", "QGroupBox", "tabTesting", {20, 10, 281, 171}, 12, "Initiate", true, {}},
    {"horizontalLayoutWidget_4", "QWidget", "groupBoxInitiate", {20, 120, 241, 38}, 12, "", true, {}},
    {"pushButtonStartTesting", "QPushButton", "horizontalLayoutWidget_4", laid_out, 14, "Start", true, false},
    {"pushButtonStopTesting", "QPushButton", "horizontalLayoutWidget_4", laid_out, 14, "Stop", true, false},
    {"comboBoxClassifier", "QComboBox", "groupBoxInitiate", {20, 40, 239, 31}, 12, "Support Vector Machine", false, {}},
    {"groupBoxDeviceControl", "QGroupBox", "tabTesting", {330, 10, 171, 171}, 12, "Controller setup", true, {}},
    {"radioButtonEV3", "QRadioButton", "groupBoxDeviceControl", {20, 70, 81, 23}, 12, "EV3", true, false},
    {"radioButtonNoDevice", "QRadioButton", "groupBoxDeviceControl", {20, 40, 101, 23}, 12, "None", true, true},
    {"verticalLayoutWidget_4", "QWidget", "groupBoxDeviceControl", {20, 100, 131, 59}, 12, "", true, {}},
    {"eV3MACAddressLabel", "QLabel", "verticalLayoutWidget_4", laid_out, 10, "EV3 MAC", true, {}},
    {"eV3MACAddressLineEdit", "QLineEdit", "verticalLayoutWidget_4", laid_out, 12, "", true, {}},
    // Outside the tabs
    {"labelImageFrame", "QLabel", "centralwidget", {570, 70, 341, 331}, 12, "", true, {}},
};
// clang-format on

TEST_F(MainWindowFormTest, WidgetsHaveTheirKindPlaceFontTextAndState) {
  check_rows(&host, main_window_rows);
}

TEST_F(MainWindowFormTest, WidgetsAreMadeInTableOrder) {
  // Each call compares only the rows below its own page, so the order of the pages among
  // themselves plays no part.
  for (const QWidget* page : {ui.tabSetup, ui.tabRecord, ui.tabTesting}) {
    check_creation_order(page, main_window_rows);
  }
  // The page checks do not cover the two widgets that sit directly on centralwidget. Their order
  // is read from its list of direct children, to which Qt appends each new child.
  const QList<QWidget*> central =
      ui.centralwidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_LT(central.indexOf(ui.tabWidget), central.indexOf(ui.labelImageFrame));
}

TEST_F(MainWindowFormTest, WindowIsFixedAt936By493With12PointFont) {
  EXPECT_EQ(host.objectName(), "MainWindow");
  EXPECT_EQ(host.size(), QSize(936, 493));
  // Equal minimum and maximum sizes are what keep the user from resizing the window; the size
  // alone would only set how it starts.
  EXPECT_EQ(host.minimumSize(), QSize(936, 493));
  EXPECT_EQ(host.maximumSize(), QSize(936, 493));
  EXPECT_EQ(host.font().pointSize(), 12);
  EXPECT_EQ(host.windowTitle(), "MainWindow");
  EXPECT_EQ(host.centralWidget(), ui.centralwidget);
}

TEST_F(MainWindowFormTest, TabsAreSetupRecordTestingWithOnlySetupUsable) {
  // The loops below index pages and the tab widget up to 2, so a different count has to end the
  // test first.
  ASSERT_EQ(ui.tabWidget->count(), 3);
  const std::vector<std::pair<QWidget*, QString>> pages = {
      {ui.tabSetup, "Setup"}, {ui.tabRecord, "Record"}, {ui.tabTesting, "Testing"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ui.tabWidget->widget(i), pages[i].first);
    EXPECT_EQ(ui.tabWidget->tabText(i), pages[i].second);
    // An exact class name, stricter than the inherits() test in check_rows: a subclass of QWidget
    // would fail here.
    EXPECT_STREQ(pages[i].first->metaObject()->className(), "QWidget");
  }
  EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
  // Disabled as page widgets, not as tab bar entries.
  EXPECT_TRUE(ui.tabSetup->isEnabled());
  // The host and the tab widget are enabled, so a false result here comes from the page itself.
  EXPECT_FALSE(ui.tabRecord->isEnabled());
  EXPECT_FALSE(ui.tabTesting->isEnabled());
  // The two states are separate: disabling a page widget leaves its tab selectable, so the user
  // can open Record or Testing and see controls that do not react yet.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ui.tabWidget->isTabEnabled(i));
  EXPECT_FALSE(ui.pushButtonStartRecording->isEnabled());  // inert on its disabled page
}

// Connection and calibration start grey, the trained-model indicator starts red. Style sheets are
// compared as plain strings, so the same colour written with other spacing would fail. The picture
// frame is a QLabel and is checked for its colour only, outside the loop.
TEST_F(MainWindowFormTest, IndicatorsAndPictureFrameCarryTheirColours) {
  const std::vector<std::pair<QFrame*, QString>> frames = {
      {ui.IndicatorConnection, "background-color: rgb(160, 160, 160);"},
      {ui.IndicatorCalibration, "background-color: rgb(160, 160, 160);"},
      {ui.IndicatorModelTrained, "background-color: rgb(255, 0, 0);"},
  };
  for (const auto& [frame, style] : frames) {
    SCOPED_TRACE(frame->objectName().toStdString());
    EXPECT_EQ(frame->styleSheet(), style);
    EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(frame->frameShadow(), QFrame::Raised);
  }
  EXPECT_EQ(ui.labelImageFrame->styleSheet(), "background-color: rgb(25, 35, 45);");
}

TEST_F(MainWindowFormTest, ControlsCarryTheirSettings) {
  EXPECT_TRUE(ui.pushButtonConnect->autoFillBackground());
  // This is why the button's row in the table says false for checked: it has no checked state to
  // hold.
  EXPECT_FALSE(ui.pushButtonConnect->isCheckable());
  EXPECT_FALSE(ui.pushButtonCalibrate->autoDefault());
  EXPECT_EQ(ui.labelConnectionStatus->alignment(), Qt::AlignCenter);
  EXPECT_EQ(ui.labelConnectionStatus->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(ui.labelCalibrationCountdown->alignment(), Qt::AlignCenter);
  // A new QProgressBar reports -1 until it is given a value, so 0 shows that the form sets one.
  // The range of 0 to 100 is the same as Qt's default.
  EXPECT_EQ(ui.progressBarRecording->value(), 0);
  EXPECT_EQ(ui.progressBarRecording->minimum(), 0);
  EXPECT_EQ(ui.progressBarRecording->maximum(), 100);
  ASSERT_EQ(ui.comboBoxClassifier->count(), 1);
  EXPECT_EQ(ui.comboBoxClassifier->currentIndex(), 0);
}

// The undecorated root, the items that cannot be expanded and the ignored double click together
// keep the user from opening or closing branches. The form adds no items itself, so the list has
// to be empty after setupUi.
TEST_F(MainWindowFormTest, GestureListIsAFlatHeaderlessCheckList) {
  QTreeWidget* list = ui.treeWidgetGestures;
  EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(list->frameShape(), QFrame::WinPanel);
  EXPECT_EQ(list->frameShadow(), QFrame::Plain);
  EXPECT_EQ(list->lineWidth(), 0);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ContiguousSelection);
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_FALSE(list->itemsExpandable());
  EXPECT_TRUE(list->isAnimated());
  EXPECT_FALSE(list->expandsOnDoubleClick());
  EXPECT_EQ(list->columnCount(), 1);
  // The header is hidden, so this text does not show; it is pinned as part of what setupUi leaves
  // behind.
  EXPECT_EQ(list->headerItem()->text(0), "1");
  EXPECT_TRUE(list->header()->isHidden());
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(MainWindowFormTest, LayoutContainersHoldTheirWidgets) {
  using Items = std::vector<std::string>;
  // Each container is tested inside its own if, so one missing layout is reported by layout_of and
  // the remaining containers are still checked. The numbers in the names do not pair up:
  // verticalLayoutWidget_3 holds verticalLayout_4.
  if (auto* layout = layout_of<QVBoxLayout>(&host, "verticalLayoutWidget", "verticalLayout")) {
    EXPECT_EQ(items_of(layout), Items{"labelConnectionStatus"});
  }
  if (auto* layout = layout_of<QVBoxLayout>(&host, "verticalLayoutWidget_2", "verticalLayout_2")) {
    EXPECT_EQ(items_of(layout), Items{"labelCalibrationCountdown"});
  }
  if (auto* layout = layout_of<QVBoxLayout>(&host, "verticalLayoutWidget_3", "verticalLayout_4")) {
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the comma inside the braces.
    EXPECT_EQ(items_of(layout), (Items{"horizontalLayout_4", "horizontalLayout"}));
    // items_of goes one level deep and gives only the name of a nested layout, so the two rows
    // inside this column are opened through their ui pointers.
    EXPECT_EQ(items_of(ui.horizontalLayout_4), (Items{"recordingTimeLabel", "recordingLineEdit"}));
    EXPECT_EQ(items_of(ui.horizontalLayout),
              (Items{"pushButtonStartRecording", "pushButtonResetData"}));
  }
  if (auto* layout =
          layout_of<QHBoxLayout>(&host, "horizontalLayoutWidget_4", "horizontalLayout_7")) {
    EXPECT_EQ(items_of(layout), (Items{"pushButtonStartTesting", "pushButtonStopTesting"}));
  }
  if (auto* layout = layout_of<QVBoxLayout>(&host, "verticalLayoutWidget_4", "verticalLayout_5")) {
    EXPECT_EQ(items_of(layout), (Items{"eV3MACAddressLabel", "eV3MACAddressLineEdit"}));
  }
}

TEST_F(MainWindowFormTest, ChannelGroupBoxesSitInTheirGridCells) {
  QGridLayout* grid = layout_of<QGridLayout>(&host, "gridLayoutWidget", "gridLayout");
  ASSERT_NE(grid, nullptr);
  struct Cell {
    QWidget* box;
    int row, column;
  };
  // Grid position is independent of creation order: checkBoxPipeEulerAngles comes first in
  // main_window_rows but sits in the last row of the grid.
  const std::vector<Cell> cells = {
      {ui.checkBoxPipeFMG, 0, 0},
      {ui.checkBoxPipeGravity, 0, 1},
      {ui.checkBoxPipeAngularVelocity, 1, 0},
      {ui.checkBoxPipeLinearAcceleration, 1, 1},
      {ui.checkBoxPipeEulerAngles, 2, 0},
  };
  // Five boxes in a grid of three rows and two columns leave the cell at row 2, column 1 empty.
  EXPECT_EQ(grid->count(), 5);
  for (const Cell& cell : cells) {
    SCOPED_TRACE(cell.box->objectName().toStdString());
    // The starting values match no expected cell, so a position that was never filled in shows up
    // as a failure.
    int row = -1, column = -1, row_span = 0, column_span = 0;
    grid->getItemPosition(grid->indexOf(cell.box), &row, &column, &row_span, &column_span);
    EXPECT_EQ(row, cell.row);
    EXPECT_EQ(column, cell.column);
    EXPECT_EQ(row_span, 1);
    EXPECT_EQ(column_span, 1);
  }
}

TEST_F(MainWindowFormTest, MenusHoldTheirActionsAndTheStatusBarIsEmpty) {
  // menuBar() and statusBar() create an empty bar when the window has none, so a non-null result
  // would prove nothing. Comparing with the ui pointers shows that the form's own bars are
  // installed.
  EXPECT_EQ(host.menuBar(), ui.menubar);
  EXPECT_EQ(host.statusBar(), ui.statusbar);
  EXPECT_TRUE(ui.statusbar->currentMessage().isEmpty());

  const std::vector<std::pair<QMenu*, QString>> menus = {
      {ui.menuFile, "File"}, {ui.menuView, "View"}, {ui.menuHelp, "Help"}};
  const QList<QAction*> bar = ui.menubar->actions();
  ASSERT_EQ(bar.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // A menu bar lists actions, not menus; each QMenu is represented there by its menuAction().
    EXPECT_EQ(bar[i], menus[i].first->menuAction());
    EXPECT_EQ(menus[i].first->title(), menus[i].second);
  }

  // Joins object name and text, as in "actionExit Exit", so one comparison covers identity, label
  // and order. The text is compared as UTF-8, and the "…" in two of the labels is a single
  // character, not three dots.
  auto entries = [](QMenu* menu) {
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) {
      names.push_back(action->isSeparator() ? "separator"
                                            : action->objectName().toStdString() + " " +
                                                  action->text().toStdString());
    }
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(entries(ui.menuFile),
            (Names{"actionSave_Session Save Session", "actionOpen_Session Open Session…",
                   "actionLoad_Model Load Model…", "separator", "actionExit Exit"}));
  EXPECT_EQ(entries(ui.menuView),
            (Names{"actionShow_output Output graph", "actionShow_model_report Model report"}));
  EXPECT_EQ(entries(ui.menuHelp), (Names{"actionAbout About", "actionDocumentation Documentation",
                                         "actionUpdates Updates"}));
}

TEST_F(MainWindowFormTest, ActionsAreOwnedByTheWindowInCreationOrderAndPlain) {
  using Names = std::vector<std::string>;
  // The entries added later came after the first six, which keep their order.
  Names expected{"actionShow_output",   "actionExit",         "actionAbout",
                 "actionSave_Session",  "actionOpen_Session", "actionLoad_Model",
                 "actionDocumentation", "actionUpdates",      "actionShow_model_report"};
  Names actual;
  // Only direct children count, because actions owned by the menus, such as their separators, are
  // not the window's. The resulting order is that of creation, not of the menus: actionShow_output
  // comes first here although it belongs to View.
  for (QAction* action : host.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (action->objectName().startsWith("action")) {
      actual.push_back(action->objectName().toStdString());
      EXPECT_TRUE(action->shortcut().isEmpty());
      EXPECT_TRUE(action->icon().isNull());
      EXPECT_FALSE(action->isCheckable());
    }
  }
  EXPECT_EQ(actual, expected);
}

// --- output graph form ---------------------------------------------------------------------

class OutputFormTest : public ::testing::Test {
 protected:
  // The rows below name "Dialog" as a parent, which works only because setupUi gives the unnamed
  // host that object name.
  void SetUp() override { ui.setupUi(&host); }
  QDialog host;
  Ui_Dialog ui;
};

// One widget per row, as the table it is.
// clang-format off
const std::vector<WidgetRow> output_rows = {
    {"verticalLayoutWidget", "QWidget", "Dialog", {10, 10, 1071, 581}, any_size, "", true, {}},
    {"canvas", "QCustomPlot", "verticalLayoutWidget", laid_out, any_size, "", true, {}},
    {"radioButtonFSR", "QRadioButton", "verticalLayoutWidget", laid_out, 12, "FMG (voltage)", true, true},
    {"radioButtonGravity", "QRadioButton", "verticalLayoutWidget", laid_out, 12, "Gravity (m/s^2)", true, false},
    {"radioButtonAngularVelocity", "QRadioButton", "verticalLayoutWidget", laid_out, 12, "Angular Velocity (rad/s)", true, false},
    {"radioButtonLinearAcceleration", "QRadioButton", "verticalLayoutWidget", laid_out, 12, "Linear Acceleration (m/s^2)", true, false},
    {"radioButtonEulerAngles", "QRadioButton", "verticalLayoutWidget", laid_out, 12, "Euler Angles (deg)", true, false},
    {"pushButtonClose", "QPushButton", "verticalLayoutWidget", laid_out, 12, "Close", true, false},
};
// clang-format on

TEST_F(OutputFormTest, WidgetsHaveTheirKindPlaceFontTextAndState) {
  check_rows(&host, output_rows);
  check_creation_order(&host, output_rows);
  EXPECT_EQ(ui.radioButtonAngularVelocity->iconSize(), QSize(20, 20));
  // Expanding both ways lets the graph take the space in the column that the button row does not
  // need.
  EXPECT_EQ(ui.canvas->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(ui.canvas->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

TEST_F(OutputFormTest, DialogIsFixedAt1093By603) {
  EXPECT_EQ(host.objectName(), "Dialog");
  EXPECT_EQ(host.windowTitle(), "Dialog");
  // The container at 10, 10 measures 1071 by 581 and so ends at 1081, 591. In a dialog of 1093 by
  // 603 that leaves 12 pixels at the right and at the bottom.
  EXPECT_EQ(host.size(), QSize(1093, 603));
  EXPECT_EQ(host.minimumSize(), QSize(1093, 603));
  EXPECT_EQ(host.maximumSize(), QSize(1093, 603));
}

TEST_F(OutputFormTest, ButtonRowCentresTheUnitsAndPushesCloseRight) {
  QVBoxLayout* column = layout_of<QVBoxLayout>(&host, "verticalLayoutWidget", "verticalLayout");
  ASSERT_NE(column, nullptr);
  using Items = std::vector<std::string>;
  EXPECT_EQ(items_of(column), (Items{"canvas", "horizontalLayout"}));
  // Both spacers expand and share the spare width, so the five radio buttons stay in the middle of
  // the space left of Close, while Close is pushed to the right edge.
  EXPECT_EQ(items_of(ui.horizontalLayout),
            (Items{"spacer", "radioButtonFSR", "radioButtonGravity", "radioButtonAngularVelocity",
                   "radioButtonLinearAcceleration", "radioButtonEulerAngles", "spacer",
                   "pushButtonClose"}));
  // items_of shows only that a spacer is there, so size and policy are read through the ui
  // pointers.
  for (QSpacerItem* spacer : {ui.horizontalSpacer, ui.horizontalSpacer_2}) {
    EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
    EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
  }
}

// --- About form ----------------------------------------------------------------------------

class AboutFormTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.setupUi(&host); }
  QDialog host;
  Ui_About ui;
};

// One widget per row, as the table it is.
// clang-format off
const std::vector<WidgetRow> about_rows = {
    {"pushButtonClose", "QPushButton", "About", {220, 240, 75, 23}, any_size, "Close", true, false},
    {"verticalLayoutWidget", "QWidget", "About", {70, 70, 181, 111}, any_size, "", true, {}},
    {"label_6", "QLabel", "verticalLayoutWidget", laid_out, any_size, "Version:", true, {}},
    {"label_5", "QLabel", "verticalLayoutWidget", laid_out, any_size, "0.1.0", true, {}},
    {"label_2", "QLabel", "verticalLayoutWidget", laid_out, any_size, "C++:", true, {}},
    {"label_3", "QLabel", "verticalLayoutWidget", laid_out, any_size, "20", true, {}},
    {"label_4", "QLabel", "verticalLayoutWidget", laid_out, any_size, "Qt:", true, {}},
    {"label_7", "QLabel", "verticalLayoutWidget", laid_out, any_size, "5.15", true, {}},
    {"label_8", "QLabel", "verticalLayoutWidget", laid_out, any_size, "License:", true, {}},
    {"label_12", "QLabel", "verticalLayoutWidget", laid_out, any_size, "TBD", true, {}},
    {"label_10", "QLabel", "verticalLayoutWidget", laid_out, any_size, "Contact:", true, {}},
    {"label_11", "QLabel", "verticalLayoutWidget", laid_out, any_size, "help@vemora.test", true, {}},
    {"labelLogo", "QLabel", "About", {20, 200, 81, 71}, any_size, "TextLabel", true, {}},
    {"verticalLayoutWidget_2", "QWidget", "About", {30, 10, 261, 51}, any_size, "", true, {}},
    {"label", "QLabel", "verticalLayoutWidget_2", laid_out, 16, "Vemora support software", true, {}},
};
// clang-format on

TEST_F(AboutFormTest, WidgetsHaveTheirKindPlaceTextAndOrder) {
  check_rows(&host, about_rows);
  check_creation_order(&host, about_rows);
  EXPECT_TRUE(ui.label->font().bold());
  // On the weight scale of Qt 5, which runs from 0 to 99, 75 is QFont::Bold. Qt 6 uses another
  // scale, where this number would no longer fit.
  EXPECT_EQ(ui.label->font().weight(), 75);
  // Only the heading sets a font of its own.
  EXPECT_EQ(ui.label_6->font().pointSize(), host.font().pointSize());
}

TEST_F(AboutFormTest, DialogStartsAt319By285AndCanBeResized) {
  EXPECT_EQ(host.objectName(), "About");
  EXPECT_EQ(host.windowTitle(), "Dialog");
  EXPECT_EQ(host.size(), QSize(319, 285));
  // Zero and QWIDGETSIZE_MAX are the limits of a widget on which none were set, in contrast to the
  // other two forms.
  EXPECT_EQ(host.minimumSize(), QSize(0, 0));
  EXPECT_EQ(host.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_EQ(host.layout(), nullptr);  // fixed places: resizing moves nothing
}

TEST_F(AboutFormTest, FormRowsPairEachLabelWithItsField) {
  QVBoxLayout* column = layout_of<QVBoxLayout>(&host, "verticalLayoutWidget", "verticalLayout");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(items_of(column), std::vector<std::string>{"formLayout"});
  // The label numbers do not show which ones belong together: label_4 with "Qt:" pairs with
  // label_7 and its "5.15". The pairs follow the rows from top to bottom.
  const std::vector<std::pair<QLabel*, QLabel*>> rows = {{ui.label_6, ui.label_5},
                                                         {ui.label_2, ui.label_3},
                                                         {ui.label_4, ui.label_7},
                                                         {ui.label_8, ui.label_12},
                                                         {ui.label_10, ui.label_11}};
  // itemAt() returns null for a row that does not exist, and the loop calls widget() on its result
  // at once, so the row count must hold first.
  ASSERT_EQ(ui.formLayout->rowCount(), 5);
  for (int row = 0; row < 5; ++row) {
    // Asking by role tells the left column from the right one, which a flat list from items_of
    // could not show.
    EXPECT_EQ(ui.formLayout->itemAt(row, QFormLayout::LabelRole)->widget(), rows[row].first);
    EXPECT_EQ(ui.formLayout->itemAt(row, QFormLayout::FieldRole)->widget(), rows[row].second);
  }
  EXPECT_EQ(items_of(ui.verticalLayout_2), std::vector<std::string>{"label"});
}

}  // namespace
