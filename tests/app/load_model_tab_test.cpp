// Load Model takes the operator to the Testing tab, where the loaded model is used; a
// file that does not load leaves the window on the tab it was on.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Trains and saves a small model in the window, then loads good, broken and missing files from
// different tabs and checks which tab is shown afterwards. The saved file is found again in the
// working directory, and each load is followed by a wait for its job. Both helpers use the
// fixture's window, so open_window must come first.
class LoadModelTabTest : public testing::SessionTest {
 protected:
  // A model trained by the window on two gestures of made-up rows and saved; its path.
  fs::path saved_model() {
    {
      // The inner braces release the lock before train_model is called; only the writes to
      // data_struct happen under it.
      std::lock_guard lock(window->session_mutex_);
      for (int g = 0; g < 2; ++g) {
        SampleRows rows(400);
        for (std::size_t r = 0; r < rows.size(); ++r) {
          for (std::size_t c = 0; c < column_count; ++c) {
            // The remainder is 0 to 12, so gesture 0 stays within 1.00 to 1.12 and gesture 1
            // within 2.00 to 2.12, and the two never overlap. Row 3, column 0 of gesture 0 gives
            // 15 % 13 = 2, so 1.02.
            rows[r][c] = 1.0 + g + 0.01 * static_cast<double>((r * (c + 5)) % 13);
          }
        }
        window->data_struct.raw[g == 0 ? "closed" : "flexion"] = rows;
      }
    }
    window->train_model();
    window->actionSave_Session->trigger();
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("trained_svm_model_") && name.ends_with(".sav")) return entry.path();
    }
    // ASSERT macros need a void function, so the failure is recorded here and the empty path stops
    // the caller.
    ADD_FAILURE() << "no model was saved";
    return {};
  }

  void load_from(QWidget* current_tab, const fs::path& model) {
    window->tabWidget->setCurrentWidget(current_tab);
    window->load_model(model);
    ASSERT_TRUE(wait_for_jobs(60s));
  }
};

TEST_F(LoadModelTabTest, ALoadedModelOpensTheTestingTabAndAFailedLoadStaysWhereItWas) {
  open_window();
  const fs::path model = saved_model();
  ASSERT_FALSE(model.empty());
  std::ofstream("not_a_model.sav") << "vemora-gesture-model 2\npipeline scaler svm_clf\n";
  const fs::path broken = fs::current_path() / "not_a_model.sav";
  const fs::path missing = fs::current_path() / "gone.sav";

  const struct {
    const char* name;
    QWidget* from;
    fs::path file;
    QWidget* shown;
  } cases[] = {
      {"loaded from Record", window->tabRecord, model, window->tabTesting},
      {"loaded from Setup", window->tabSetup, model, window->tabTesting},
      {"broken file on Record", window->tabRecord, broken, window->tabRecord},
      {"missing file on Setup", window->tabSetup, missing, window->tabSetup},
      {"loaded again from Record", window->tabRecord, model, window->tabTesting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a "Model loaded from" line of an earlier case would count for this one.
    clear_console();
    load_from(c.from, c.file);
    EXPECT_EQ(window->tabWidget->currentWidget(), c.shown);
    const bool loaded = console_line_starting("Model loaded from ").has_value();
    // Failing cases never start on the Testing tab, so the expected tab also tells whether the
    // load should succeed.
    EXPECT_EQ(loaded, c.shown == window->tabTesting);
  }
}

}  // namespace
}  // namespace vemora
