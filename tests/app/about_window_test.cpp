// The About dialog.
#include "about_window.h"

#include <gtest/gtest.h>

#include "app_test_support.h"

namespace vemora {
namespace {

using AboutWindowTest = testing::WorkingDirectoryTest;

TEST_F(AboutWindowTest, ShowsTitleVersionLicenceAndTheStretchedLogo) {
  // The pictures must exist before the dialog is built: the test's working directory starts empty,
  // and the logo is expected to be loaded without any further call.
  add_resources();
  AboutWindow about;

  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.windowTitle(), "About");
  EXPECT_EQ(about.label_6->text(), "Version:");
  EXPECT_EQ(about.label_5->text(), "0.1.3");
  EXPECT_EQ(about.label_8->text(), "License:");
  EXPECT_EQ(about.label_12->text(), "TBD");
  EXPECT_EQ(about.label_10->text(), "Contact:");
  EXPECT_EQ(about.label_11->text(), "help@vemora.test");
  EXPECT_EQ(about.label->text(), "Vemora support software");

  EXPECT_FALSE(about.labelLogo->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(about.labelLogo->hasScaledContents());
}

// Skips add_resources(), so no logo file exists; the label must then hold neither text nor
// picture, and Close must still hide the dialog.
TEST_F(AboutWindowTest, MissingLogoLeavesAnEmptyCornerAndTheDialogWorks) {
  AboutWindow about;
  EXPECT_TRUE(about.labelLogo->text().isEmpty());
  EXPECT_TRUE(about.labelLogo->pixmap(Qt::ReturnByValue).isNull());

  about.show();
  EXPECT_TRUE(about.isVisible());
  about.pushButtonClose->click();
  EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutWindowTest, ResizingLeavesEveryWidgetInPlace) {
  AboutWindow about;
  about.show();
  std::vector<QRect> before;
  // The search is recursive, so nested widgets count too; their geometry is relative to the
  // parent, so moving the window itself changes nothing here.
  const QList<QWidget*> widgets = about.findChildren<QWidget*>();
  for (const QWidget* widget : widgets) before.push_back(widget->geometry());

  about.resize(600, 500);
  // A time-out is not checked here; the size expectation below reports it.
  testing::wait_until([&] { return about.size() == QSize(600, 500); }, 1000);

  EXPECT_EQ(about.size(), QSize(600, 500));
  for (int i = 0; i < widgets.size(); ++i) {
    EXPECT_EQ(widgets[i]->geometry(), before[i]) << widgets[i]->objectName().toStdString();
  }
}

}  // namespace
}  // namespace vemora
