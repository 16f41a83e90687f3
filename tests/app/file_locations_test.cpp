// Where the program reads its pictures and writes its sessions: the working directory's
// resources when it has them, else the installed ones and a sessions folder of the user's.
#include "file_locations.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/console.h"
#include "gesture_catalogue.h"
#include "mainwindow.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Each test works in folders under root. A test passes paths to decide_file_locations and compares
// the answer, or goes on to apply that answer through resource_paths_for, use_resource_paths or
// enter_sessions_folder.
class FileLocationsTest : public testing::WorkingDirectoryTest {
 protected:
  // The base class goes first, so that root is the directory its SetUp leaves the test in.
  void SetUp() override {
    WorkingDirectoryTest::SetUp();
    root = fs::current_path();
  }
  // use_resource_paths outlives the fixture: without this call a test that switched to installed
  // pictures would leave its paths to the next one.
  void TearDown() override {
    use_resource_paths(default_paths);
    WorkingDirectoryTest::TearDown();
  }

  // A program installed under root/<prefix>: its executable's folder, with the pictures
  // laid out where installed_resources_for looks.
  fs::path install_program(const std::string& prefix, const QStringList& gestures = {"fist"}) {
    const fs::path executable_folder = root / prefix / "bin";
    fs::create_directories(executable_folder);
    const QString resources =
        QString::fromStdString(installed_resources_for(executable_folder).string());
    testing::write_picture(resources + "/icons/logo_icon.png");
    testing::write_picture(resources + "/icons/Logosheet_vemora_logo_only_white.png");
    for (const QString& gesture : gestures)
      testing::write_picture(resources + "/hand_pic/" + gesture + ".png");
    // The temporary stream is closed at the end of the statement, so the marker is on disk before
    // the function returns.
    std::ofstream(installed_resources_for(executable_folder) / installation_marker).put('x');
    return executable_folder;
  }

  fs::path root;
  // Read when the fixture is constructed, before a test body can call use_resource_paths, so it
  // holds the paths to put back.
  const ResourcePaths default_paths = resource_paths();
};

TEST_F(FileLocationsTest, TheWorkingDirectoryWinsWhenItHoldsBothResourceFolders) {
  const fs::path executable_folder = install_program("usr");
  struct Case {
    const char* what;
    std::vector<std::string> folders_in_working_directory;
    bool installed;
  };
  const Case cases[] = {
      {"both folders: as run.sh and the zip arrange it", {"work/icons", "work/hand_pic"}, false},
      {"no folder: started from a menu", {"work"}, true},
      {"icons/ alone", {"work/icons"}, true},
      {"hand_pic/ alone", {"work/hand_pic"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the folders of the one before: the first makes both, and if they
    // stayed, "no folder" would find icons and hand_pic and not count as installed.
    fs::remove_all(root / "work");
    for (const std::string& folder : c.folders_in_working_directory)
      fs::create_directories(root / folder);

    // The working directory is only an argument here; the process itself stays in root.
    const FileLocations locations =
        decide_file_locations(root / "work", executable_folder, root / "Documents");

    if (c.installed) {
      EXPECT_EQ(locations.resources, installed_resources_for(executable_folder));
      EXPECT_EQ(locations.sessions, root / "Documents" / "Vemora Quelto");
    } else {
      // The resources are a relative path, not root/work, and an empty sessions path stands for
      // staying in the working directory.
      EXPECT_EQ(locations.resources, fs::path("."));
      EXPECT_TRUE(locations.sessions.empty());
    }
  }
}

TEST_F(FileLocationsTest, AnInstallationIsNeverTheWorkingFolderEvenWhenStartedInIt) {
  // On Windows the pictures lie beside the executable, as in the zip: only the
  // installation's marker tells an installed folder from an unpacked zip.
  const fs::path executable_folder = install_program("Vemora Quelto");
  const fs::path installed = installed_resources_for(executable_folder);

  // This folder holds both icons and hand_pic, so the rule of the test above would answer "." if
  // the marker did not come first.
  const FileLocations locations =
      decide_file_locations(installed, executable_folder, root / "Documents");
  EXPECT_EQ(locations.resources, installed);
  EXPECT_EQ(locations.sessions, root / "Documents" / "Vemora Quelto");

  fs::remove(installed / installation_marker);  // an unpacked zip, started in its folder
  EXPECT_EQ(decide_file_locations(installed, executable_folder, root / "Documents").resources,
            fs::path("."));
}

TEST_F(FileLocationsTest, WithTheWorkingDirectorysResourcesEveryPathReadsAsItAlwaysHas) {
  const ResourcePaths paths = resource_paths_for({".", {}});

  EXPECT_EQ(paths.tasks, std::vector<std::string>{"./hand_pic"});
  EXPECT_EQ(paths.logo, "./icons/logo_icon.png");
  EXPECT_EQ(paths.logo_white, "./icons/Logosheet_vemora_logo_only_white.png");
  // The paths in force before a test changes them are the same ones, so a program that never calls
  // use_resource_paths reads the same files.
  EXPECT_EQ(default_paths.tasks, paths.tasks);
  EXPECT_EQ(default_paths.logo, paths.logo);
}

TEST_F(FileLocationsTest, AProgramWithNeitherStaysInTheWorkingDirectory) {
  // Nothing is installed here: neither root nor the executable's folder leads to pictures, and the
  // answer falls back to the working directory.
  fs::create_directories(root / "build" / "src" / "app");

  const FileLocations locations =
      decide_file_locations(root, root / "build" / "src" / "app", root / "Documents");

  EXPECT_EQ(locations.resources, fs::path("."));
  EXPECT_TRUE(locations.sessions.empty());
  // Deciding creates no folder; that is left to enter_sessions_folder.
  EXPECT_FALSE(fs::exists(root / "Documents"));
}

TEST_F(FileLocationsTest, PicturesTheUserAddsAreOfferedBesideTheInstalledOnes) {
  const fs::path executable_folder = install_program("usr", {"fist", "open"});
  const FileLocations locations =
      decide_file_locations(root, executable_folder, root / "Documents");
  const QString own = QString::fromStdString((locations.sessions / "hand_pic").string());
  testing::write_picture(own + "/wave.png");
  testing::write_picture(own + "/fist.png");  // the user's own drawing of a known gesture

  const GestureCatalogue catalogue = scan_gesture_catalogue(resource_paths_for(locations).tasks);

  // "fist" is in both folders but gives one key, and its first picture is the user's; "open" comes
  // from the installation alone and "wave" from the user alone.
  EXPECT_EQ(catalogue.keys(), (std::vector<std::string>{"fist", "open", "wave"}));
  EXPECT_EQ(catalogue.at("fist").front(), own.toStdString() + "/fist.png");
  // Compared as paths, since the separators in the two strings may differ by platform.
  EXPECT_EQ(fs::path(catalogue.at("open").front()),
            installed_resources_for(executable_folder) / "hand_pic/open.png");
}

TEST_F(FileLocationsTest, AnInstalledProgramsWindowShowsTheInstalledPictures) {
  const fs::path executable_folder = install_program("opt/vemora", {"fist", "open"});
  const FileLocations locations =
      decide_file_locations(root, executable_folder, root / "Documents");
  testing::write_picture(
      QString::fromStdString((locations.sessions / "hand_pic/wave.png").string()));
  // The paths are switched before the window is constructed, because its gestures and icon are
  // checked straight afterwards.
  use_resource_paths(resource_paths_for(locations));

  console::Capture quiet;
  QPointer<MainWindow> window = new MainWindow;
  EXPECT_EQ(window->gestures.keys(), (std::vector<std::string>{"fist", "open", "wave"}));
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_FALSE(window->labelImageFrame->pixmap(Qt::ReturnByValue).isNull());
  // The window goes while its pictures and paths are still in place, before TearDown. Had it been
  // deleted already, the QPointer would be null and this would do nothing.
  delete window.data();
}

TEST_F(FileLocationsTest, TheSessionsFolderIsCreatedOnFirstStartAndBecomesTheWorkingDirectory) {
  const fs::path sessions = root / "Documents" / "Vemora Quelto";

  {
    // One capture at a time: the console has one place for captured lines.
    console::Capture first_start;
    ASSERT_TRUE(enter_sessions_folder(sessions));
    EXPECT_TRUE(fs::is_directory(sessions / "hand_pic"));
    // equivalent asks whether both paths lead to the same directory, so a symbolic link in one
    // spelling does not matter.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), sessions));
    EXPECT_EQ(
        first_start.lines(),
        (std::vector<std::string>{"Created the sessions folder " + sessions.string(),
                                  "Sessions are saved in " + sessions.string() +
                                      "; gesture pictures of your own go in its hand_pic folder"}));
  }

  std::ofstream(sessions / "hand_pic" / "mine.png").put('x');
  // Back to root, so that the second start has to enter the folder again; the picture written
  // above shows that it keeps what is there.
  fs::current_path(root);
  console::Capture second_start;
  ASSERT_TRUE(enter_sessions_folder(sessions));
  EXPECT_EQ(second_start.lines().size(), 1u);  // no "Created" line: it was there already
  EXPECT_TRUE(fs::exists(sessions / "hand_pic" / "mine.png"));
}

TEST_F(FileLocationsTest, ASessionsFolderThatCannotBeMadeSaysSoAndLeavesTheWorkingDirectory) {
  // A folder cannot be created beneath a regular file, so this fails whatever rights the user
  // running the test has.
  std::ofstream(root / "Documents").put('x');  // a file where the documents folder should be

  console::Capture capture;
  EXPECT_FALSE(enter_sessions_folder(root / "Documents" / "Vemora Quelto"));

  EXPECT_TRUE(fs::equivalent(fs::current_path(), root));
  // Asserted, because front() on an empty vector is undefined.
  ASSERT_EQ(capture.lines().size(), 1u);
  const std::string line = capture.lines().front();
  // Only the two ends are compared: the reason between them is left open, as the wording of system
  // errors differs by platform.
  EXPECT_TRUE(line.starts_with("Cannot use the sessions folder " +
                               (root / "Documents" / "Vemora Quelto").string() + ": "))
      << line;
  EXPECT_TRUE(line.ends_with("; sessions are saved in " + root.string() + " instead")) << line;
}

}  // namespace
}  // namespace vemora
