// The three windows as the program shows them, with its own look (the dark style and the
// application font): every widget keeps the point size its form gives it, and every text
// fits the widget that shows it at the forms' fixed geometries.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "about_window.h"
#include "app_test_support.h"
#include "application_font.h"
#include "dark_style.h"
#include "mainwindow.h"
#include "output_window.h"

namespace vemora {
namespace {

// The program's look for one test; the application's own comes back afterwards, so the
// other tests of this process see what they always saw.
// `dark` false: the application font alone, without the dark style.
class ProgramLook {
 public:
  explicit ProgramLook(bool dark = true)
      : style_(QApplication::style()->objectName()),
        palette_(QApplication::palette()),
        font_(QApplication::font()),
        sheet_(qApp->styleSheet()) {
    if (dark) apply_dark_style(*qApp);
    apply_application_font(*qApp);
  }
  ~ProgramLook() {
    qApp->setStyleSheet(sheet_);
    QApplication::setStyle(QStyleFactory::create(style_));
    QApplication::setPalette(palette_);
    QApplication::setFont(font_);
  }

 private:
  QString style_;
  QPalette palette_;
  QFont font_;
  QString sheet_;
};

using Build = std::function<std::unique_ptr<QWidget>()>;

struct Window {
  const char* name;
  Build build;
};

// Every named widget's point size, by object name (Qt's own inner widgets left out).
std::map<std::string, int> point_sizes(const QWidget& root) {
  std::map<std::string, int> sizes;
  for (const QWidget* widget : root.findChildren<QWidget*>()) {
    const QString name = widget->objectName();
    if (name.isEmpty() || name.startsWith("qt_")) continue;
    sizes[name.toStdString()] = widget->font().pointSize();
  }
  return sizes;
}

// The width and height a text needs in `widget`'s font, against the room the widget's
// style leaves it; nothing for a widget that shows no text.
struct TextRoom {
  QString text;
  QSize needed;
  QSize room;
};

std::optional<TextRoom> text_room(QWidget* widget) {
  const QFontMetrics metrics(widget->font());
  const auto needs = [&](const QString& text) {
    return QSize(metrics.horizontalAdvance(text), metrics.height());
  };
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text().isEmpty()) return std::nullopt;
    const QSize room =
        label->contentsRect().size() - QSize(2 * label->margin(), 2 * label->margin());
    return TextRoom{label->text(), needs(label->text()), room};
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return TextRoom{button->text(), needs(button->text()), room.size()};
  }
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return TextRoom{box->text(), needs(box->text()), room.size()};
  }
  if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const QRect room =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    return TextRoom{radio->text(), needs(radio->text()), room.size()};
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // What an empty field shows is its placeholder. The room is the one QLineEdit draws
    // its text in: the style's contents rect, less the text margins and the field's own
    // two pixels a side.
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (text.isEmpty()) return std::nullopt;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    const QSize room(contents.width() - margins.left() - margins.right() - 2 * 2,
                     contents.height() - margins.top() - margins.bottom());
    return TextRoom{text, needs(text), room};
  }
  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    // The title sits in the frame's top edge, from its indent to the right edge.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    return TextRoom{group->title(), needs(group->title()),
                    QSize(group->width() - label.left(), group->height())};
  }
  return std::nullopt;
}

std::vector<Window> windows() {
  return {
      {"main window", [] { return std::unique_ptr<QWidget>(new MainWindow); }},
      {"output graph", [] { return std::unique_ptr<QWidget>(new OutputWindow); }},
      {"about", [] { return std::unique_ptr<QWidget>(new AboutWindow); }},
  };
}

class ReadableForms : public testing::WorkingDirectoryTest {
 protected:
  void SetUp() override {
    WorkingDirectoryTest::SetUp();
    add_resources();
  }

  static std::unique_ptr<QWidget> shown(const Build& build) {
    std::unique_ptr<QWidget> window = build();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QApplication::processEvents();
    return window;
  }
};

// The same window built with and without the dark style has the same point size in
// every widget: the style changes colours, never a size.
TEST_F(ReadableForms, TheDarkStyleKeepsEveryWidgetsPointSize) {
  for (const Window& each : windows()) {
    SCOPED_TRACE(each.name);
    std::map<std::string, int> plain;
    {
      ProgramLook font_only(false);
      plain = point_sizes(*shown(each.build));
    }
    ProgramLook look;
    const std::map<std::string, int> styled = point_sizes(*shown(each.build));
    ASSERT_EQ(styled.size(), plain.size());
    for (const auto& [name, size] : plain) EXPECT_EQ(styled.at(name), size) << name;
  }
}

// The texts that inherit the window's 12 pt, and the heading with its own 16 pt, as the
// running program shows them.
TEST_F(ReadableForms, InheritedSizesHoldUnderTheProgramsLook) {
  ProgramLook look;
  const auto main = shown(windows()[0].build);
  const auto about = shown(windows()[2].build);
  struct Expected {
    const QWidget* root;
    const char* name;
    int point_size;
  };
  const std::vector<Expected> cases = {
      {main.get(), "labelConnectionStatus", 12}, {main.get(), "labelCalibrationCountdown", 12},
      {main.get(), "eV3MACAddressLineEdit", 12}, {main.get(), "menubar", 12},
      {main.get(), "treeWidgetGestures", 12},    {main.get(), "pushButtonStartTesting", 14},
      {main.get(), "checkBoxPipeFMG", 10},       {about.get(), "label", 16},
  };
  for (const Expected& c : cases) {
    auto* widget = c.root->findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->font().pointSize(), c.point_size) << c.name;
  }
  EXPECT_EQ(QApplication::font().family(), application_font_family);
}

// Each tab page is shown in turn, so that its layouts place their widgets; a widget of
// another window (the main window's hidden dialogs) is looked at with its own window.
TEST_F(ReadableForms, EveryTextFitsItsWidget) {
  ProgramLook look;
  for (const Window& each : windows()) {
    SCOPED_TRACE(each.name);
    const auto window = shown(each.build);
    auto* tabs = window->findChild<QTabWidget*>();
    const int pages = tabs != nullptr ? tabs->count() : 1;
    for (int page = 0; page < pages; ++page) {
      if (tabs != nullptr) tabs->setCurrentIndex(page);
      QApplication::processEvents();
      for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window.get() || !widget->isVisible()) continue;
        const std::optional<TextRoom> text = text_room(widget);
        if (!text) continue;
        SCOPED_TRACE(widget->objectName().toStdString() + ": " + text->text.toStdString());
        EXPECT_LE(text->needed.width(), text->room.width());
        EXPECT_LE(text->needed.height(), text->room.height());
      }
    }
  }
}

}  // namespace
}  // namespace vemora
