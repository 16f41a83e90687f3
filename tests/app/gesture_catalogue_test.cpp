// The gesture catalogue scan of the picture folder.
#include "gesture_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/utf8_path.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The tests use relative paths and some expect hand_pic to hold nothing but their own files, so
// each must start in a working directory without that folder.
class GestureCatalogueTest : public testing::WorkingDirectoryTest {
 protected:
  // The scan reads only names, so empty files serve as pictures.
  static void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before any scan runs.
    std::ofstream(file).put('x');
  }

  // The subfolders of `folder` in the order the file system lists them.
  static Names listed_subfolders(const fs::path& folder) {
    // The standard leaves the listing order open, so tests that depend on it read it from here
    // instead of assuming an alphabetical one.
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string path_of(const GestureCatalogue& catalogue, const std::string& name) {
    const auto* paths = catalogue.find(name);
    // A missing name or several paths give a text that equals no expected path, so the comparison
    // fails readably without touching a null pointer.
    if (paths == nullptr || paths->size() != 1) return "<no single path>";
    return paths->front();
  }
};

TEST_F(GestureCatalogueTest, LowerCasePngFilesBecomeGesturesNamedWithoutTheSuffix) {
  touch("hand_pic/fist.png");
  touch("hand_pic/open.png");
  // Where the file system ignores case, this reopens fist.png, which keeps its name, so the
  // expected result is the same.
  touch("hand_pic/Fist.PNG");
  touch("hand_pic/fist.png.bak");
  touch("hand_pic/notes.txt");
  // The whole name is the suffix, so the gesture's name is empty. std::filesystem sees no
  // extension in such a name, so a scan relying on extension() would miss it.
  touch("hand_pic/.png");

  const GestureCatalogue catalogue = scan_gesture_catalogue("./hand_pic");

  EXPECT_EQ(sorted(catalogue.keys()), (Names{"", "fist", "open"}));
  EXPECT_EQ(path_of(catalogue, "fist"), "./hand_pic/fist.png");
  EXPECT_EQ(path_of(catalogue, "open"), "./hand_pic/open.png");
  EXPECT_EQ(path_of(catalogue, ""), "./hand_pic/.png");
}

TEST_F(GestureCatalogueTest, FolderFilesComeBeforeSubfoldersDepthFirst) {
  touch("hand_pic/b/zeta.png");
  touch("hand_pic/a/alpha.png");
  touch("hand_pic/a/deep/beta.png");
  touch("hand_pic/top.png");
  fs::create_directories("hand_pic/folder.png");  // a folder, not a picture

  Names expected{"top"};
  // If a is listed first, the result is top, alpha, beta, zeta; otherwise top, zeta, alpha, beta.
  // The folder named folder.png is listed too but adds nothing.
  for (const std::string& folder : listed_subfolders("hand_pic")) {
    if (folder == "a") expected.insert(expected.end(), {"alpha", "beta"});
    if (folder == "b") expected.push_back("zeta");
  }

  const GestureCatalogue catalogue = scan_gesture_catalogue("./hand_pic");

  EXPECT_EQ(catalogue.keys(), expected);
  EXPECT_EQ(path_of(catalogue, "beta"), "./hand_pic/a/deep/beta.png");
}

TEST_F(GestureCatalogueTest, SameNameInTwoSubfoldersKeepsFirstPlaceAndLaterPath) {
  touch("hand_pic/one/fist.png");
  touch("hand_pic/two/fist.png");
  touch("hand_pic/two/open.png");

  const Names order = listed_subfolders("hand_pic");
  ASSERT_EQ(order.size(), 2u);
  const GestureCatalogue catalogue = scan_gesture_catalogue("./hand_pic");

  ASSERT_EQ(catalogue.size(), 2u);
  // With the order two, one, the path from two is stored first and then replaced by
  // ./hand_pic/one/fist.png.
  EXPECT_EQ(path_of(catalogue, "fist"), "./hand_pic/" + order[1] + "/fist.png");
  // "fist" is found first whichever folder comes first, so it keeps the first place.
  EXPECT_EQ(catalogue.keys().front(), "fist");
}

// Names are UTF-8 text whatever the platform: on Windows the narrowing path::string()
// would throw for letters outside the ANSI code page, during the window's construction.
TEST_F(GestureCatalogueTest, PicturesAndFoldersNamedInAnyScript) {
  touch(path_from_utf8("hand_pic/手.png"));
  touch(path_from_utf8("hand_pic/Ωμέγα/ñandú.png"));

  const GestureCatalogue catalogue = scan_gesture_catalogue("./hand_pic");

  EXPECT_EQ(catalogue.keys(), (Names{"手", "ñandú"}));
  EXPECT_EQ(path_of(catalogue, "ñandú"), "./hand_pic/Ωμέγα/ñandú.png");
}

TEST_F(GestureCatalogueTest, LinksToFoldersAreNotFollowed) {
  touch("elsewhere/hidden.png");
  touch("hand_pic/fist.png");
  // The target is absolute because a relative one would be resolved from hand_pic, where the link
  // lies.
  fs::create_directory_symlink(fs::absolute("elsewhere"), "hand_pic/link");

  EXPECT_EQ(scan_gesture_catalogue("./hand_pic").keys(), Names{"fist"});
}

TEST_F(GestureCatalogueTest, MissingOrEmptyFolderGivesAnEmptyCatalogue) {
  EXPECT_TRUE(scan_gesture_catalogue("./hand_pic").empty());
  fs::create_directory("hand_pic");
  EXPECT_TRUE(scan_gesture_catalogue("./hand_pic").empty());
}

TEST_F(GestureCatalogueTest, UnreadableSubfolderIsSkipped) {
  touch("hand_pic/fist.png");
  touch("hand_pic/locked/open.png");
  fs::permissions("hand_pic/locked", fs::perms::none);
  std::error_code error;
  // The error code overload reports a refusal without throwing, which shows whether the lock has
  // any effect for this user.
  fs::directory_iterator probe("hand_pic/locked", error);
  const bool still_readable = !error;  // root reads it anyway

  const GestureCatalogue catalogue = scan_gesture_catalogue("./hand_pic");

  // Access is restored before the skip or the check can end the test, so the folder can be removed
  // afterwards.
  fs::permissions("hand_pic/locked", fs::perms::owner_all);
  if (still_readable) GTEST_SKIP() << "permissions do not lock the folder for this user";
  EXPECT_EQ(catalogue.keys(), Names{"fist"});
}

}  // namespace
}  // namespace vemora
