/*
 * Checks that a trained pipeline survives the trip through its text file and that damaged text is
 * refused with a fitting reason. The fixture trains one pipeline and gives each test an empty
 * directory; the tests write the pipeline, change single lines of the text with with_line, and
 * read it back. Three versions of the format are covered: the bare classifier, the one with class
 * names, and the one that also records what the model was trained on. Equality is mostly tested on
 * the text itself, byte for byte, and on predictions for fresh windows. Further tests cover the
 * numeric limits and the memory budget the reader enforces.
 */
#include "core/model/model_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

#include "core/model/live_window.h"
#include "core/model/model_errors.h"
#include "core/model/model_provenance.h"
#include "model_test_data.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Holds a pipeline fitted on four classes of 25 rows with six features, and a directory of its own
// for each test. Tests that alter the text rely on these numbers: a replaced scaler line needs six
// values and a replaced class line four classes.
class ModelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<int> labels = test::grouped_labels(4, 25);
    FeatureTable data = test::cluster_features(labels, 6);
    // Column 2 has no spread, so the saved scaler also holds a column whose scale does not come
    // from a variance.
    for (std::size_t r = 0; r < data.rows(); ++r) data.values[r * 6 + 2] = 0.1;  // constant
    pipeline.fit(data, labels);
    // The test's name keeps the tests of this fixture apart when they run at the same time in
    // several processes.
    directory =
        fs::temp_directory_path() /
        ("vemora_model_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, since some tests count the directory's
    // entries.
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  // Fresh live windows of 75 rows, spread over and between the classes.
  std::vector<std::vector<double>> fresh_windows() const {
    // A fixed seed, so the values drawn are the same in each run of the same build.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> level(0.0, 5.0);
    std::normal_distribution<double> noise(0.0, 0.2);
    // The windows hold full sample rows, from which the RMS picks the pipeline's features by name,
    // as with live data.
    const std::vector<std::size_t> columns = column_indices(pipeline.feature_names());
    std::vector<std::vector<double>> windows;
    for (int w = 0; w < 300; ++w) {
      const double centre = level(random);
      SampleRows rows(live_window_length);
      for (auto& row : rows) {
        // The factor runs through 1, 2, 3 from column to column: a centre of 2 gives columns
        // around 2, 4, 6, 2 and so on.
        for (std::size_t c = 0; c < column_count; ++c)
          row[c] = centre * (1.0 + c % 3) + noise(random);
        row[2] = 0.1;  // constant in training
      }
      windows.push_back(window_rms(rows, columns));
    }
    return windows;
  }

  GesturePipeline pipeline;
  fs::path directory;
};

TEST_F(ModelFile, SavedAndLoadedPipelinePredictsTheSame) {
  const fs::path path = directory / "trained_svm_model_2024_01_02_0304_.sav";
  pipeline.save(path);
  const GesturePipeline loaded = GesturePipeline::load(path);

  EXPECT_EQ(loaded.feature_names(), pipeline.feature_names());
  // Exact comparison of doubles, on purpose: the text has to carry enough digits for each value to
  // be read back as the same number.
  EXPECT_EQ(loaded.scaler().means(), pipeline.scaler().means());
  EXPECT_EQ(loaded.scaler().scales(), pipeline.scaler().scales());
  EXPECT_EQ(loaded.gamma(), pipeline.gamma());
  EXPECT_EQ(loaded.to_text(), pipeline.to_text());

  std::set<int> seen;
  for (const auto& window : fresh_windows()) {
    const auto expected = pipeline.predict(window);
    ASSERT_TRUE(expected);
    seen.insert(*expected);
    ASSERT_EQ(loaded.predict(window), expected);
    // Not only the vote: every pairwise decision value is the same.
    std::vector<svm_node> nodes;
    for (std::size_t j = 0; j < window.size(); ++j) {
      // libsvm counts features from 1, hence j + 1. Both models get the same nodes, scaled by the
      // original pipeline, so a difference below can only come from the classifiers.
      nodes.push_back({int(j + 1), pipeline.scaler().transform(j, window[j])});
    }
    // Index -1 ends a libsvm node list; without it the prediction would read past the vector.
    nodes.push_back({-1, 0.0});
    // Four classes are decided in pairs, 4 * 3 / 2 = 6 values.
    std::vector<double> a(6), b(6);
    svm_predict_values(&pipeline.svm_clf().libsvm_model(), nodes.data(), a.data());
    svm_predict_values(&loaded.svm_clf().libsvm_model(), nodes.data(), b.data());
    ASSERT_EQ(a, b);
  }
  EXPECT_EQ(seen.size(), 4u);  // the windows reach every class
}

TEST_F(ModelFile, SaveReplacesAnExistingFileAndLeavesNoTemporary) {
  const fs::path path = directory / "model.sav";
  // The unnamed stream closes at the end of this statement, so the older file is complete before
  // the save replaces it.
  std::ofstream(path) << "an older file";
  pipeline.save(path);
  EXPECT_EQ(GesturePipeline::load(path).to_text(), pipeline.to_text());
  // One entry, the model itself, so no temporary file stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);

  std::ostringstream stream;
  pipeline.save(stream);
  EXPECT_EQ(stream.str(), pipeline.to_text());
}

TEST_F(ModelFile, FailedSaveIsReportedAndLeavesWhatWasThere) {
  // The save does not create missing parent directories.
  EXPECT_THROW(pipeline.save(directory / "missing" / "model.sav"), ModelFileError);
  // A directory in the way: the rename fails, the directory and its content stay.
  const fs::path blocked = directory / "blocked.sav";
  // The inner directory makes the obstacle non-empty, so its loss would be noticed.
  fs::create_directories(blocked / "inside");
  EXPECT_THROW(pipeline.save(blocked), ModelFileError);
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
  // A pipeline without a fit is refused, and no file may appear under the name, not even an empty
  // one.
  EXPECT_THROW(GesturePipeline().save(directory / "unfitted.sav"), ModelFileError);
  EXPECT_FALSE(fs::exists(directory / "unfitted.sav"));
}

TEST_F(ModelFile, LoadingAMissingFileIsAClearError) {
  try {
    GesturePipeline::load(directory / "nothing.sav");
    FAIL() << "no error";
  } catch (const ModelFileError& error) {
    // The message has to name the file, since that is what the user can act on.
    EXPECT_NE(std::string(error.what()).find("nothing.sav"), std::string::npos);
  }
}

// Replaces the first line starting with `key` by `line`.
std::string with_line(const std::string& text, const std::string& key, const std::string& line) {
  std::istringstream in(text);
  std::string out;
  std::string each;
  bool done = false;
  while (std::getline(in, each)) {
    // rfind from position 0 tests for a prefix. Only the first match is replaced, which matters
    // for keys that occur more than once: with four "file" lines, the last three stay. A key that
    // matches nothing leaves the text as it was.
    if (!done && each.rfind(key, 0) == 0) {
      each = line;
      done = true;
    }
    // getline drops the line end, so it is put back here.
    out += each + "\n";
  }
  return out;
}

TEST_F(ModelFile, DamagedOrHostileTextIsRefusedWithAReason) {
  const std::string good = pipeline.to_text();
  struct Case {
    const char* name;
    std::string text;
    // A piece of the expected message. It ties each case to its own check, so a text refused for
    // some other reason fails the test.
    const char* says;
  };
  // Each case spoils one thing in a good text. Several lie just past a limit: 2.0000000000000004
  // is the next double above 2, 2.2e-162 is just below the root of the smallest positive double
  // (about 2.22e-162), and 1.35e154 just above the root of the largest (about 1.34e154). The huge
  // counts are changed on two lines so that they agree, 5000000 + 5000000 = 10000000, and the
  // reader gets as far as comparing them with the length of the text.
  const Case cases[] = {
      {"empty", "", "ends before"},
      {"other file", "FSR_1,FSR_2\n1,2\n", "not a gesture model file"},
      {"newer version", with_line(good, "vemora-gesture-model", "vemora-gesture-model 4"),
       "version 4 is not supported"},
      {"stages swapped", with_line(good, "pipeline", "pipeline svm_clf scaler"), "expected"},
      {"no features", with_line(good, "features", "features 0"), "outside"},
      {"too many features", with_line(good, "features", "features 100000 A"), "outside"},
      {"fewer names", with_line(good, "features", "features 6 FSR_1 FSR_2"), "missing"},
      {"twice a name", with_line(good, "features", "features 6 A A B C D E"), "twice"},
      {"mean not a number", with_line(good, "scaler.mean", "scaler.mean nan 1 2 3 4 5"),
       "not finite"},
      {"scale zero", with_line(good, "scaler.scale", "scaler.scale 0 1 1 1 1 1"), "not positive"},
      {"scale negative", with_line(good, "scaler.scale", "scaler.scale 1 1 -1 1 1 1"),
       "not positive"},
      {"scale infinite", with_line(good, "scaler.scale", "scaler.scale 1 1 inf 1 1 1"),
       "not finite"},
      {"scale not a number", with_line(good, "scaler.scale", "scaler.scale 1 1 1 nan 1 1"),
       "not finite"},
      {"scale below any variance's root",
       with_line(good, "scaler.scale", "scaler.scale 1 1 1 1 2.2e-162 1"), "outside"},
      {"scale above any variance's root",
       with_line(good, "scaler.scale", "scaler.scale 1 1.35e154 1 1 1 1"), "outside"},
      {"mean infinite", with_line(good, "scaler.mean", "scaler.mean 0 0 -inf 0 0 0"), "not finite"},
      {"extra scale", with_line(good, "scaler.scale", "scaler.scale 1 1 1 1 1 1 1"),
       "end of the line"},
      {"linear kernel", with_line(good, "svm_clf.kernel_type", "svm_clf.kernel_type linear"),
       "expected 'rbf'"},
      {"negative gamma", with_line(good, "svm_clf.gamma", "svm_clf.gamma -1"), "not positive"},
      {"zero gamma", with_line(good, "svm_clf.gamma", "svm_clf.gamma 0"), "not positive"},
      {"gamma not a number", with_line(good, "svm_clf.gamma", "svm_clf.gamma nan"), "not finite"},
      {"infinite gamma", with_line(good, "svm_clf.gamma", "svm_clf.gamma inf"), "not finite"},
      {"gamma above training's",
       with_line(good, "svm_clf.gamma", "svm_clf.gamma 2.0000000000000004"),
       "above 2, the largest a training gives"},
      {"absurd gamma", with_line(good, "svm_clf.gamma", "svm_clf.gamma 1e13"), "above 2"},
      {"overflowing C", with_line(good, "svm_clf.C", "svm_clf.C 1e999"), "not a number"},
      {"one class", with_line(good, "svm_clf.nr_class", "svm_clf.nr_class 1"), "outside"},
      {"huge class count", with_line(good, "svm_clf.nr_class", "svm_clf.nr_class 2000000000"),
       "outside"},
      {"same labels", with_line(good, "svm_clf.labels", "svm_clf.labels 1 1 2 3"), "share"},
      {"label too big", with_line(good, "svm_clf.labels", "svm_clf.labels 1 2 3 99999999999"),
       "outside"},
      {"counts disagree", with_line(good, "svm_clf.support_vectors", "svm_clf.support_vectors 1"),
       "differs from nr_sv"},
      {"huge declared counts",
       with_line(with_line(good, "svm_clf.nr_sv", "svm_clf.nr_sv 5000000 5000000 0 0"),
                 "svm_clf.support_vectors", "svm_clf.support_vectors 10000000"),
       "too short for the 10000000 support vectors"},
      {"short vector line", good.substr(0, good.find("\nend")) + " 1\nend\n", "end of the line"},
      {"no end", good.substr(0, good.find("end\n")), "ends before"},
      {"text after end", good + "more\n", "follows the 'end' line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      GesturePipeline::from_text(c.text);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ModelFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

TEST_F(ModelFile, EveryTruncationIsRefusedAndCommentsOrLineEndsAreNot) {
  const std::string good = pipeline.to_text();
  // Cuts after 0, 7, 14 and so on bytes, which fall within words and numbers as well as between
  // lines. The bound leaves out the text that lacks only its last line end.
  for (std::size_t end = 0; end + 1 < good.size(); end += 7) {
    if (good.compare(end, std::string::npos, "\n") == 0) continue;
    const std::string cut = good.substr(0, end);
    EXPECT_THROW(GesturePipeline::from_text(cut), ModelFileError) << end;
  }
  std::string windows_endings;
  for (const char c : good) {
    // Puts a carriage return before each line end, as Windows editors do. Such a text must load,
    // and it is written back with plain line ends.
    if (c == '\n') windows_endings += '\r';
    windows_endings += c;
  }
  EXPECT_EQ(GesturePipeline::from_text(windows_endings).to_text(), good);
  // Comment and blank lines are accepted even before the header, but they are not kept: the text
  // written back is the original one.
  EXPECT_EQ(GesturePipeline::from_text("# saved by hand\n\n" + good).to_text(), good);
}

// The class names of the current version: gesture names as the program makes them from
// picture file names, blanks, quotes, '%' and letters beyond ASCII included.
const ClassNames awkward_names = {{1, "closed"},
                                  {2, "thumb up"},
                                  {3,
                                   "\xC3\xB1"
                                   "and\xC3\xBA \"x\" 100%"},
                                  {4, ""},
                                  {5, "\ttab"}};

TEST_F(ModelFile, NamedVersionKeepsEveryClassNameByteForByte) {
  ClassNames names = awkward_names;
  names[9] = "recorded without windows";  // a number with a name but no support vectors
  const fs::path path = directory / "named.sav";
  save_model_file(path, pipeline, names);

  const ModelFileContent loaded = load_model_file(path);
  // Names without a record of the training make a version 2 file; the version follows from what is
  // written.
  EXPECT_EQ(loaded.version, 2);
  EXPECT_FALSE(loaded.provenance);
  // Writing the loaded content keeps its version, so opening and saving an older file does not
  // turn it into a newer one.
  EXPECT_EQ(write_model_text(loaded), write_model_text(pipeline, names)) << "kept in version 2";
  EXPECT_EQ(loaded.class_names, names);
  EXPECT_EQ(write_model_text(loaded.pipeline, loaded.class_names),
            write_model_text(pipeline, names));
  for (const auto& window : fresh_windows()) {
    ASSERT_EQ(loaded.pipeline.predict(window), pipeline.predict(window));
  }
  // One line more than the first version: the names stay on their line.
  const std::string first = write_model_text(pipeline);
  const std::string current = write_model_text(pipeline, names);
  EXPECT_EQ(std::count(current.begin(), current.end(), '\n'),
            std::count(first.begin(), first.end(), '\n') + 1);
}

TEST_F(ModelFile, FirstVersionLoadsWithClassNumbersAsNames) {
  const ModelFileContent loaded = read_model_file(write_model_text(pipeline));
  EXPECT_EQ(loaded.version, 1);
  // The first version has no line for names, so each class is called by its number.
  EXPECT_EQ(loaded.class_names, (ClassNames{{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}}));
  EXPECT_EQ(loaded.pipeline.to_text(), pipeline.to_text());
}

TEST_F(ModelFile, AClassOfTheClassifierWithoutANameIsNeitherWrittenNorRead) {
  ClassNames three = awkward_names;
  // Names for 1, 2, 3 and 5 remain, four names for four classes. A check of the count alone would
  // pass, so it must go by the class numbers.
  three.erase(4);
  EXPECT_THROW(write_model_text(pipeline, three), ModelFileError);
  const std::string text = write_model_text(pipeline, awkward_names);
  // The same rule when reading: the line itself is well formed, but classes 2, 3 and 4 have no
  // name.
  EXPECT_THROW(read_model_file(with_line(text, "classes", "classes 1 1 \"a\"")), ModelFileError);
}

TEST_F(ModelFile, DamagedClassNamesAreRefusedWithAReason) {
  const std::string good = write_model_text(pipeline, awkward_names);
  // Sound entries for classes 2 to 4, so that the first entry or the count is the only thing wrong
  // in the cases that use it.
  const std::string tail = " 2 \"b\" 3 \"c\" 4 \"d\"";
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"no classes line", with_line(good, "classes", "# gone"), "expected 'classes'"},
      {"unquoted", with_line(good, "classes", "classes 4 1 a" + tail), "quoted"},
      {"quote inside", with_line(good, "classes", "classes 4 1 \"a\"b\"" + tail), "quoted"},
      {"bad escape", with_line(good, "classes", "classes 4 1 \"%G1\"" + tail), "quoted"},
      {"cut escape", with_line(good, "classes", "classes 4 1 \"a%4\"" + tail), "quoted"},
      {"too long",
       with_line(good, "classes", "classes 4 1 \"" + std::string(1025, 'a') + "\"" + tail),
       "quoted"},
      {"number twice", with_line(good, "classes", "classes 4 1 \"a\" 1 \"b\" 3 \"c\" 4 \"d\""),
       "share a number"},
      {"fewer pairs", with_line(good, "classes", "classes 5 1 \"a\"" + tail), "missing"},
      {"more pairs", with_line(good, "classes", "classes 3 1 \"a\"" + tail), "end of the line"},
      {"no count", with_line(good, "classes", "classes"), "missing"},
      {"word as number", with_line(good, "classes", "classes 4 one \"a\"" + tail), "whole number"},
  };
  for (const auto& c : cases) {
    try {
      read_model_file(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ModelFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST_F(ModelFile, GammaAndScalesAtTheEdgesOfTrainingLoad) {
  const std::string good = pipeline.to_text();
  // The counterpart of the refusals above: the limits themselves belong to the accepted range, so
  // a gamma of exactly 2 loads although the next double does not. 5e-324 is the smallest positive
  // double.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"the largest gamma", with_line(good, "svm_clf.gamma", "svm_clf.gamma 2")},
      {"the smallest gamma", with_line(good, "svm_clf.gamma", "svm_clf.gamma 5e-324")},
      {"the extreme scales", with_line(good, "scaler.scale",
                                       fmt::format("scaler.scale {} {} 1 1 1 1",
                                                   smallest_fitted_scale, largest_fitted_scale))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GesturePipeline loaded = GesturePipeline::from_text(c.text);
    // The altered text must also come back unchanged, so values at the limits are neither rounded
    // nor clamped on the way.
    EXPECT_EQ(loaded.to_text(), c.text);
  }
  // The bounds are the roots of the smallest and the largest positive double variance.
  EXPECT_EQ(smallest_fitted_scale, std::sqrt(std::numeric_limits<double>::denorm_min()));
  EXPECT_EQ(largest_fitted_scale, std::sqrt(std::numeric_limits<double>::max()));
}

// Training on values at the far ends of the doubles gives scales and a gamma at the far
// ends too; every such model is one the reader takes, and it predicts the same read back.
TEST(ModelFileOfExtremeTraining, LoadsAndPredictsTheSame) {
  // The variance goes with the square of the level: 1e150 gives about 1e300, still below the
  // largest double, about 1.8e308, while 1e-160 gives about 1e-320, in the subnormals, where few
  // digits are left. The constants test that a column without spread stays harmless even where its
  // square would overflow, as 1e300 does.
  const struct {
    const char* name;
    double level;     // each column's values are level * (label + noise)
    double constant;  // the last column holds this value in every row
  } cases[] = {
      {"huge values", 1e150, 1.0},
      {"tiny values", 1e-155, 0.0},
      {"ordinary values beside a huge constant", 1.0, 1e300},
      {"a variance in the subnormals", 1e-160, -5e-324},
  };
  const std::vector<int> labels = test::grouped_labels(3, 12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FeatureTable data = test::cluster_features(labels, 4);
    for (std::size_t r = 0; r < data.rows(); ++r) {
      for (std::size_t j = 0; j < 3; ++j) data.values[r * 4 + j] *= c.level;
      // Column 3 is overwritten, so only the first three carry the classes.
      data.values[r * 4 + 3] = c.constant;
    }
    GesturePipeline trained;
    trained.fit(data, labels);
    // These are the limits the reader enforces. A training result outside them would make a file
    // that could be saved but not loaded.
    EXPECT_LE(trained.gamma(), max_fitted_gamma);
    for (const double scale : trained.scaler().scales()) {
      EXPECT_GE(scale, smallest_fitted_scale);
      EXPECT_LE(scale, largest_fitted_scale);
    }
    const GesturePipeline loaded = GesturePipeline::from_text(trained.to_text());
    for (std::size_t r = 0; r < data.rows(); ++r) {
      EXPECT_EQ(loaded.predict(data.row(r)), trained.predict(data.row(r))) << r;
    }
  }
}

TEST_F(ModelFile, TheMemoryBudgetIsWhatTheModelTakes) {
  const std::string text = pipeline.to_text();
  const SvmModel::Parts& parts = pipeline.svm_clf().parts();
  // The expected cost comes from the same function that states a model's memory, given the
  // vectors, features and classes of this fit.
  const std::size_t cost =
      DenseRbfClassifier::memory_bytes(parts.sv_total(), parts.feature_count, parts.class_count());
  // The budget is inclusive: exactly the cost is enough, and one byte less is refused.
  EXPECT_NO_THROW(read_model_file(text, cost));
  try {
    read_model_file(text, cost - 1);
    ADD_FAILURE() << "accepted";
  } catch (const ModelFileError& error) {
    const std::string says =
        fmt::format("the {} support vectors of 6 features would take {:.1f} MiB in memory",
                    parts.sv_total(), static_cast<double>(cost) / (1 << 20));
    EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
  }
  // Each value of the text (at least two bytes) costs 8 bytes, padding aside.
  EXPECT_LE(cost, 4 * text.size() + SupportVectorMatrix::block * 6 * sizeof(double));
}

// Model files as the program wrote them before the support vectors were kept in one
// matrix and written through the shared safe-write path, in both versions: read, written
// and saved again byte for byte (the format is read by other programs).
std::string earlier_model_file(int version) {
  // The two versions differ in the header's number and the "classes" line, where a blank is
  // written as %20. Labels stand in the classifier's order, 2 before 1, while the names are sorted
  // by number. The counts 2 and 1 add up to the 3 support vectors. Values such as -0, 1e-300 and
  // -2.5e-05 pin down how numbers are written.
  return fmt::format(
      "vemora-gesture-model {}\n"
      "# Gesture classifier: standardisation, then an RBF-kernel C-SVC (libsvm).\n"
      "pipeline scaler svm_clf\n"
      "features 2 FSR_1 FSR_2\n"
      "{}"
      "scaler.mean 0.1 -2.5e-05\n"
      "scaler.scale 0.3333333333333333 1\n"
      "svm_clf.svm_type c_svc\n"
      "svm_clf.kernel_type rbf\n"
      "svm_clf.C 15\n"
      "svm_clf.gamma 0.5\n"
      "svm_clf.nr_class 2\n"
      "svm_clf.labels 2 1\n"
      "svm_clf.nr_sv 2 1\n"
      "svm_clf.rho -0.125\n"
      "svm_clf.support_vectors 3\n"
      "15 0.1 -0\n"
      "-3.75 1e-300 2\n"
      "-11.25 -1.5 0.7\n"
      "end\n",
      version, version >= 2 ? "classes 2 1 \"open%20hand\" 2 \"fist\"\n" : "");
}

std::string file_bytes(const fs::path& path) {
  // Binary mode, so that line ends are compared as they are on disk. The stream buffer iterators
  // keep blanks and line ends, which formatted reading would skip.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ModelFile, EarlierFilesAreReadAndWrittenByteForByte) {
  const std::string second = earlier_model_file(2);
  const ModelFileContent named = read_model_file(second);
  EXPECT_EQ(named.class_names, (ClassNames{{1, "open hand"}, {2, "fist"}}));
  EXPECT_EQ(write_model_text(named.pipeline, named.class_names), second);
  save_model_file(directory / "second.sav", named.pipeline, named.class_names);
  EXPECT_EQ(file_bytes(directory / "second.sav"), second);

  const std::string first = earlier_model_file(1);
  const ModelFileContent bare = read_model_file(first);
  EXPECT_EQ(bare.version, 1);
  // Saving a pipeline alone, without names, writes the first version.
  bare.pipeline.save(directory / "first.sav");
  EXPECT_EQ(file_bytes(directory / "first.sav"), first);
  // The pipeline read from the second version gives the first version's text, so both files hold
  // the same classifier.
  EXPECT_EQ(write_model_text(named.pipeline), first);

  // Both predict as libsvm does on the same numbers.
  for (const double x : {0.1, 0.5, -1.0, 3.0}) {
    const std::vector<double> window{x, 1.0};
    // The nodes carry the scaled values of the window; value() would throw if the window had no
    // usable scaling.
    const std::vector<svm_node> nodes = named.pipeline.svm_nodes(window).value();
    EXPECT_EQ(named.pipeline.predict(window), named.pipeline.svm_clf().predict(nodes.data()));
    EXPECT_EQ(bare.pipeline.predict(window), named.pipeline.predict(window));
    // Their confidence too: of two classes, the winner's margin is the decision value's size.
    double decision = 0.0;
    // Two classes make a single pair, so libsvm writes one value and a plain double is room
    // enough.
    svm_predict_values(&bare.pipeline.svm_clf().libsvm_model(), nodes.data(), &decision);
    const std::optional<Classification> answer = bare.pipeline.classify(window);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->predicted, bare.pipeline.predict(window));
    // The tolerance is relative for decision values above 1 in size and absolute below, so that a
    // value near 0 does not demand an impossible precision.
    EXPECT_NEAR(answer->confidence, std::abs(decision), 1e-9 * std::max(1.0, std::abs(decision)));
  }
}

// What made a model, with the awkward texts a session can hold: gesture names with
// blanks, quotes, '%' and letters beyond ASCII, the empty gesture, a gesture without rows.
ModelProvenance awkward_provenance() {
  // The first and the last group are switched on; the text shows them as FMG and EULER_ANGLES.
  ModelProvenance made = training_provenance({true, false, false, false, true});
  const std::string hash(64, 'a');
  // Each hash has 64 lower-case hexadecimal digits, the third as 16 + 48, because the reader
  // refuses other forms. Stamps and hashes may repeat between entries.
  made.trained_on = {{"2026_12_16_1030_", "closed", 1200, hash},
                     {"2026_12_16_1030_", "\xC3\xB1" "and\xC3\xBA \"x\" 100%", 5, std::string(64, '0')},
                     {"2026_12_17_0915_", "", 0, "0123456789abcdef" + std::string(48, 'f')},
                     {"2026_12_17_0915_save_2", "\ttab", 3, hash}};
  return made;
}

TEST_F(ModelFile, CurrentVersionRecordsWhatMadeTheModel) {
  const ModelProvenance made = awkward_provenance();
  const std::string text = write_model_text(pipeline, awkward_names, made);
  EXPECT_TRUE(text.starts_with("vemora-gesture-model 3\n"));
  // The search text starts at a line end and spans four lines, so it also fixes their order and
  // that nothing stands between them.
  EXPECT_NE(text.find("\ngroups 2 FMG EULER_ANGLES\nwindows 74 50\ntrained_on 4\n"
                      "file \"2026_12_16_1030_\" \"closed\" 1200 " +
                      std::string(64, 'a') + "\n"),
            std::string::npos)
      << text;

  const ModelFileContent loaded = read_model_file(text);
  EXPECT_EQ(loaded.version, model_file_version);
  ASSERT_TRUE(loaded.provenance);
  EXPECT_EQ(*loaded.provenance, made);
  EXPECT_EQ(loaded.class_names, awkward_names);
  EXPECT_EQ(write_model_text(loaded), text) << "written back byte for byte";
  for (const auto& window : fresh_windows()) {
    ASSERT_EQ(loaded.pipeline.predict(window), pipeline.predict(window));
  }
}

TEST_F(ModelFile, RowsNotSavedYetTakeTheStampOfTheSaveThatWritesThem) {
  ModelProvenance made = awkward_provenance();
  // An empty stamp marks rows that are not in a saved file yet. Writing refuses it, so
  // stamp_unsaved has to run before the model is written, and it fills only the empty stamps.
  made.trained_on[1].stamp.clear();
  EXPECT_THROW(write_model_text(pipeline, awkward_names, made), ModelFileError);
  stamp_unsaved(made, "2026_12_18_0800_");
  EXPECT_EQ(made.trained_on[0].stamp, "2026_12_16_1030_") << "a saved file keeps its stamp";
  EXPECT_EQ(made.trained_on[1].stamp, "2026_12_18_0800_");
  EXPECT_EQ(read_model_file(write_model_text(pipeline, awkward_names, made)).provenance, made);
}

TEST_F(ModelFile, DamagedProvenanceIsRefusedWithAReason) {
  const std::string good = write_model_text(pipeline, awkward_names, awkward_provenance());
  const std::string hash(64, 'a');
  // Replacing "file" alters only the first of the four entries. With "trained_on 5" the four
  // entries are read and the line after them is not a fifth, hence the complaint that 'file' was
  // expected.
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"no maker", with_line(good, "made_by", "# gone"), "expected 'made_by'"},
      {"maker unquoted", with_line(good, "made_by", "made_by vemora"), "quoted"},
      {"unknown group", with_line(good, "groups", "groups 1 EMG"), "unknown channel group"},
      {"group twice", with_line(good, "groups", "groups 2 FMG FMG"), "twice"},
      {"no groups", with_line(good, "groups", "groups 0"), "outside"},
      {"zero window", with_line(good, "windows", "windows 0 50"), "outside"},
      {"no step", with_line(good, "windows", "windows 74"), "missing"},
      {"more files declared", with_line(good, "trained_on", "trained_on 5"), "expected 'file'"},
      {"absurd file count", with_line(good, "trained_on", "trained_on 999999999"), "outside"},
      {"empty stamp", with_line(good, "file", "file \"\" \"closed\" 1 " + hash), "stamp is empty"},
      {"negative rows", with_line(good, "file", "file \"s\" \"closed\" -1 " + hash), "outside"},
      {"short hash", with_line(good, "file", "file \"s\" \"closed\" 1 abc"), "64 lower-case hex"},
      {"upper-case hash",
       with_line(good, "file", "file \"s\" \"closed\" 1 " + std::string(64, 'A')),
       "64 lower-case hex"},
      {"text after the hash", with_line(good, "file", "file \"s\" \"c\" 1 " + hash + " x"),
       "end of the line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read_model_file(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ModelFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace vemora
