#include "core/session/raw_file_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/session/save_session.h"
#include "core/session/session_file_names.h"
#include "session_test_files.h"
#include "support/pattern_rows.h"

namespace vemora {
namespace {

using testing::TemporaryDirectory;

TEST(RawFileHash, Sha256GivesTheStandardsKnownAnswers) {
  // FIPS 180-2's examples.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The hash a model records of its rows is the hash of the raw file Save Session writes
// of them, byte for byte: for a file of header alone, a small one, one larger than the
// writer's 1 MiB chunks, and one holding the numbers that have special forms.
TEST(RawFileHash, IsTheHashOfTheRawFileTheSaveWrites) {
  SampleRows special = testing::pattern_rows(1, 3);
  special[1][3] = std::numeric_limits<double>::quiet_NaN();
  special[2][4] = -0.0;
  special[2][5] = 1e-300;
  const struct {
    const char* name;
    SampleRows rows;
  } cases[] = {{"no rows", {}},
               {"a few rows", testing::pattern_rows(0, 40)},
               {"more than a chunk", testing::pattern_rows(2, 30'000)},
               {"special numbers", special}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory dir;
    SessionSnapshot session;
    session.recording_first = true;
    session.raw["closed"] = c.rows;
    save_session(session, dir.path(),
                 [] { return testing::local_time(2026, 12, 16, 10, 30, 0); });
    const std::string file =
        testing::read_file(dir.path() / raw_file_name("2026_12_16_1030_", "closed"));
    EXPECT_EQ(raw_file_sha256(c.rows), sha256_hex(file));
  }
}

}  // namespace
}  // namespace vemora
