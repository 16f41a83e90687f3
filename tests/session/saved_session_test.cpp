// Opening a saved session: the raw files of one save found from any of them, read
// strictly, whole or not at all.
#include "core/session/saved_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/armband/frame.h"
#include "core/session/csv_tables.h"
#include "core/session/csv_writer.h"
#include "core/session/raw_csv_reader.h"
#include "core/utf8_path.h"
#include "session_test_files.h"

#if !defined(_WIN32)
#include "address_space_limit.h"
#endif

namespace vemora {
namespace {

using testing::TemporaryDirectory;
using testing::write_file;

constexpr const char* stamp = "2026_12_16_1030_";

// `count` rows as the armband gives them, the first one at time `t0`.
SampleRows rows_from(double t0, std::size_t count) {
  SampleRows rows(count);
  for (std::size_t r = 0; r < count; ++r) {
    for (std::size_t k = 0; k < fsr_count; ++k)
      rows[r][k] = fsr_volts(static_cast<std::uint8_t>(r * 7 + k));
    for (std::size_t i = 0; i < imu_count; ++i)
      rows[r][fsr_count + i] = static_cast<double>(0.1f * static_cast<float>(i + 1));
    rows[r][t_column] = t0 + 0.001 * static_cast<double>(r);
  }
  return rows;
}

std::string csv_text(const SampleRows& rows) {
  std::string text;
  CsvWriter writer([&](std::string_view chunk) { text.append(chunk); });
  write_sample_rows(writer, rows);
  writer.flush();
  return text;
}

std::string header_text() { return csv_text({}); }

// The first lines of a well-formed file of one row, for spoiling.
std::string one_row_text() { return csv_text(rows_from(1.7e9, 1)); }

class SavedSessionTest : public ::testing::Test {
 protected:
  std::filesystem::path raw(const std::string& gesture, const std::string& file_stamp = stamp) {
    return folder.path() / path_from_utf8(file_stamp + "raw_" + gesture + ".csv");
  }
  void save(const std::string& gesture, const SampleRows& rows,
            const std::string& file_stamp = stamp) {
    write_file(raw(gesture, file_stamp), csv_text(rows));
  }

  TemporaryDirectory folder;
};

TEST_F(SavedSessionTest, ReadsEveryGestureOfTheStampInFirstRecordedOrder) {
  // Named against their recording order, so the order can only come from the times.
  save("zeta", rows_from(1000.0, 40));
  save("alpha", rows_from(3000.0, 60));
  save("mid dle", rows_from(2000.0, 20));
  save("ñandú", {});  // recorded with no rows: no time, so it comes last
  save("other", rows_from(500.0, 20), "2026_12_16_1031_");                   // another save
  write_file(folder.path() / (std::string(stamp) + "rms_zeta.csv"), "x\n");  // not raw
  std::filesystem::create_directory(raw("folder"));                          // not a file

  const SavedSession session = read_saved_session(raw("alpha"));
  EXPECT_EQ(session.stamp, stamp);
  EXPECT_EQ(session.raw.keys(), (std::vector<std::string>{"zeta", "mid dle", "alpha", "ñandú"}));
  EXPECT_EQ(session.row_count, 120u);
  EXPECT_EQ(session.raw.at("zeta"), rows_from(1000.0, 40));
  EXPECT_TRUE(session.raw.at("ñandú").empty());
  EXPECT_EQ(opened_session_line(session), "Opened session 2026_12_16_1030_: 4 gestures, 120 rows");
}

TEST_F(SavedSessionTest, EveryValueTheProgramWritesReadsBackBitForBit) {
  SampleRows rows = rows_from(1.7e9, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double edge[] = {nan,
                         inf,
                         -inf,
                         -0.0,
                         5e-324,
                         static_cast<double>(std::numeric_limits<float>::denorm_min()),
                         static_cast<double>(std::numeric_limits<float>::max()),
                         1e16,
                         1e-5};
  for (std::size_t i = 0; i < std::size(edge); ++i) rows[1][fsr_count + i] = edge[i];
  save("edges", rows);
  const SampleRows read = read_raw_csv(raw("edges"));
  ASSERT_EQ(read.size(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < column_count; ++c) {
      if (std::isnan(rows[r][c])) {
        EXPECT_TRUE(std::isnan(read[r][c]));
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read[r][c]),
                  std::bit_cast<std::uint64_t>(rows[r][c]))
            << "row " << r << " column " << header[c];
      }
    }
  }
}

TEST_F(SavedSessionTest, ALongFileStreamsAcrossReadPieces) {
  // More than one read piece (1 MiB): lines are cut at piece boundaries.
  const SampleRows rows = rows_from(1.7e9, 6000);
  save("long", rows);
  EXPECT_EQ(read_raw_csv(raw("long")), rows);
}

// A spoiled file of the session stops the whole opening with one message that names
// the file, the line and the fault.
TEST_F(SavedSessionTest, AFaultyFileStopsTheOpeningNamingFileLineAndFault) {
  const std::string good = one_row_text();
  const std::string header = header_text();
  const std::string row = good.substr(header.size());
  const std::string long_line(5000, '1');
  const struct {
    const char* name;
    std::string text;
    std::string expected;  // the end of the message after the path
  } cases[] = {
      {"empty file", "", ": the file is empty, it has no header line"},
      {"other header", "FSR_1,FSR_2\n" + row, " line 1: the header is not the 21 column names"},
      {"header in other case", "fsr_1" + good.substr(5), " line 1: the header is not"},
      {"header with blank", "FSR_1, " + good.substr(6), " line 1: the header is not"},
      {"too few fields", header + "0.0,1.0\n", " line 2: 2 fields where a row has 21"},
      {"too many fields", header + row.substr(0, row.size() - 1) + ",1.0\n",
       " line 2: 22 fields where a row has 21"},
      {"empty line", header + row + "\n", " line 3: the line is empty"},
      {"a word in a number", header + "x" + row, " line 2: field 1 (FSR_1) is not a number: b'x"},
      {"a blank in a number", header + " " + row, " line 2: field 1 (FSR_1) is not a number"},
      {"Windows line end", header + row.substr(0, row.size() - 1) + "\r\n",
       " line 2: field 21 (t) is not a number"},
      {"cut-off last line", header + row.substr(0, row.size() - 3),
       " line 2: the last line has no line end: the file was cut short"},
      {"endless line", header + long_line, " line 2: the line is longer than 4096 bytes"},
  };
  save("fine", rows_from(1000.0, 20));
  for (const auto& c : cases) {
    write_file(raw("spoiled"), c.text);
    try {
      read_saved_session(raw("fine"));
      ADD_FAILURE() << c.name << ": no fault found";
    } catch (const SessionReadError& error) {
      const std::string message = error.what();
      const std::string expected = utf8_of(raw("spoiled")) + c.expected;
      EXPECT_EQ(message.substr(0, expected.size()), expected) << c.name;
    }
  }
}

// A large file that is no recording is refused on its first line, before its lines are
// counted and room is made for them; under a right header, line ends alone make no room
// for rows they cannot hold (a row takes 42 bytes at least). Room for a row per line end
// would be 10 GiB here; the reading may cost at most 1 GiB (where a limit can be set).
TEST_F(SavedSessionTest, ALargeFileOfLineEndsIsRefusedAtItsFirstFault) {
  const std::string line_ends(std::size_t{64} << 20, '\n');
  const struct {
    const char* name;
    std::string first_line;
    const char* expected;
  } cases[] = {
      {"wrong header", "FSR_1\n", " line 1: the header is not the 21 column names"},
      {"right header", header_text(), " line 2: the line is empty"},
  };
  for (const auto& c : cases) {
    write_file(raw("huge"), c.first_line + line_ends);
#if !defined(_WIN32)
    const testing::AddressSpaceLimit limit(std::size_t{1} << 30);
#endif
    try {
      read_raw_csv(raw("huge"));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const SessionReadError& error) {
      const std::string expected = utf8_of(raw("huge")) + c.expected;
      EXPECT_TRUE(std::string(error.what()).starts_with(expected))
          << c.name << ": " << error.what();
    }
  }
}

TEST_F(SavedSessionTest, APickedFileThatIsNoRawFileOfASaveIsRefused) {
  save("fine", rows_from(1000.0, 20));
  write_file(folder.path() / (std::string(stamp) + "rms_fine.csv"), "x\n");
  write_file(folder.path() / "raw_fine.csv", "x\n");
  const struct {
    std::filesystem::path picked;
    const char* fault;
  } cases[] = {
      {folder.path() / (std::string(stamp) + "rms_fine.csv"), "not a raw recording"},
      {folder.path() / "raw_fine.csv", "not a raw recording"},
      {folder.path() / "2026_12_16_10x0_raw_fine.csv", "not a raw recording"},
      {raw("missing"), "the file is missing"},
  };
  for (const auto& c : cases) {
    try {
      read_saved_session(c.picked);
      ADD_FAILURE() << c.picked << ": accepted";
    } catch (const SessionReadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << error.what();
    }
  }
}

TEST(RawFileName, TakesTheGestureAsTheFileNameHoldsIt) {
  const struct {
    const char* name;
    bool raw;
    const char* gesture;
  } cases[] = {
      {"2026_12_16_1030_raw_closed.csv", true, "closed"},
      {"2026_12_16_1030_raw_.csv", true, ""},
      {"2026_12_16_1030_raw_raw_x.csv.csv", true, "raw_x.csv"},
      {"2026_12_16_1030_raw_thumb up.csv", true, "thumb up"},
      {"2026_12_16_1030_rms_closed.csv", false, ""},
      {"2026_12_16_1030_raw_closed.CSV", false, ""},
      {"2026_12_16_103_raw_closed.csv", false, ""},
      {"x2026_12_16_1030_raw_closed.csv", false, ""},
  };
  for (const auto& c : cases) {
    const auto parts = parse_raw_file_name(c.name);
    ASSERT_EQ(parts.has_value(), c.raw) << c.name;
    if (parts) {
      EXPECT_EQ(parts->stamp, "2026_12_16_1030_");
      EXPECT_EQ(parts->gesture, c.gesture);
    }
  }
}

}  // namespace
}  // namespace vemora
