/*
 * Drives the CSV writer and the four table functions against text held in memory, so no test here
 * touches a file. A fill callback writes a table into a CsvWriter, the writer passes chunks to a
 * sink, and the sink gathers them for comparison with the exact text expected. The writer holds
 * back what it has buffered, so a flush has to come before the text is read.
 */
#include "core/session/csv_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/session/csv_writer.h"

namespace vemora {
namespace {

// Collects what a writer hands on, chunk by chunk.
struct Collected {
  std::string text;
  std::vector<std::size_t> chunk_sizes;
  // The sink keeps a pointer to this object, so the Collected must stay in place and outlive the
  // writer that uses it.
  CsvWriter::Sink sink() {
    return [this](std::string_view chunk) {
      text += chunk;
      chunk_sizes.push_back(chunk.size());
    };
  }
};

template <typename Fill>
std::string csv_text(Fill fill, std::size_t chunk_bytes = CsvWriter::default_chunk_bytes) {
  Collected out;
  CsvWriter writer(out.sink(), chunk_bytes);
  // Whatever the fill leaves in the buffer reaches the text through the flush below; without it a
  // short table would come back empty.
  fill(writer);
  writer.flush();
  return out.text;
}

// Column i holds base + 0.25 * i. Quarters are exact in binary, so the expected texts stay short;
// the last of the 21 columns is base + 5, which makes sample(1.0) end in 6.0.
SampleRow sample(double base) {
  SampleRow row{};
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = base + 0.25 * static_cast<double>(i);
  return row;
}

std::string header_line() {
  std::string line;
  for (const auto& name : header) line += (line.empty() ? "" : ",") + name;
  return line;
}

TEST(CsvWriter, SmallChunksGiveTheSameTextInBoundedPieces) {
  SampleRows rows;
  for (int i = 0; i < 200; ++i) rows.push_back(sample(1.7e9 + i / 1000.0));
  const std::string whole = csv_text([&](CsvWriter& out) { write_sample_rows(out, rows); });

  Collected pieces;
  CsvWriter writer(pieces.sink(), 64);
  write_sample_rows(writer, rows);
  writer.flush();

  EXPECT_EQ(pieces.text, whole);
  // 200 rows of 21 values at 12 or more characters each are over 50,000 bytes, so 64-byte pieces
  // must number in the hundreds.
  EXPECT_GT(pieces.chunk_sizes.size(), 100u);
  for (const auto size : pieces.chunk_sizes) EXPECT_LE(size, 64u);
}

TEST(CsvWriter, NothingIsHandedOnBeforeTheBufferFillsOrFlush) {
  Collected out;
  CsvWriter writer(out.sink());
  writer.header({"a", "b"});
  writer.number(1.5);
  writer.whole_number(2);
  writer.end_row();
  // The ten bytes written so far are far below the default chunk size, so the sink has not been
  // called yet.
  EXPECT_TRUE(out.chunk_sizes.empty());
  writer.flush();
  EXPECT_EQ(out.text, "a,b\n1.5,2\n");
}

TEST(CsvTables, SampleRowsHaveTheHeaderColumns) {
  SampleRow row = sample(0.0);
  // Overwrites the 5.0 that sample() put in the last column, to show that a time of this size is
  // spelt out without an exponent.
  row[t_column] = 1700000000.5;
  const std::string text = csv_text([&](CsvWriter& out) { write_sample_rows(out, {row}); });
  EXPECT_EQ(text, header_line() +
                      "\n0.0,0.25,0.5,0.75,1.0,1.25,1.5,1.75,2.0,2.25,2.5,2.75,3.0,3.25,3.5,"
                      "3.75,4.0,4.25,4.5,4.75,1700000000.5\n");
  EXPECT_EQ(csv_text([](CsvWriter& out) { write_sample_rows(out, {}); }), header_line() + "\n");
}

TEST(CsvTables, RmsTableEndsWithWholeClassNumbers) {
  RmsTable table;
  table.values = {sample(1.0), sample(2.0)};
  table.classes = {3, 12};
  const auto text = csv_text([&](CsvWriter& out) { write_rms_table(out, table); });
  EXPECT_EQ(text.substr(0, text.find('\n')), header_line() + ",class");
  // The row's last sample value is 1.0 + 0.25 * 20 = 6.0, followed by its class as 3 and not 3.0.
  EXPECT_NE(text.find(",6.0,3\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",7.0,12\n"), std::string::npos) << text;

  EXPECT_EQ(csv_text([](CsvWriter& out) { write_rms_table(out, RmsTable{}); }),
            header_line() + ",class\n");
}

TEST(CsvTables, FeatureTableUsesItsOwnColumns) {
  const struct {
    const char* name;
    FeatureTable table;
    std::string text;
  } cases[] = {
      {"rows",
       {{"FSR_1", "GRAVITY_X"}, {0.5, -1.0, 2.0, 1e-7}},
       "FSR_1,GRAVITY_X\n0.5,-1.0\n2.0,1e-07\n"},
      {"no rows", {{"FSR_1", "GRAVITY_X"}, {}}, "FSR_1,GRAVITY_X\n"},
      {"no columns", {}, "\n"},
  };
  // A table without columns still gets its header line, which is then just the line break.
  for (const auto& each : cases) {
    EXPECT_EQ(csv_text([&](CsvWriter& out) { write_feature_table(out, each.table); }), each.text)
        << each.name;
  }
}

TEST(CsvTables, TestingLogIsNamedByPositions) {
  const struct {
    const char* name;
    std::vector<TestingRow> rows;
    std::size_t chosen_k;
    std::string text;
  } cases[] = {
      {"k = 11, no rows", {}, 11, "0,1,2,3,4,5,6,7,8,9,10,11,12\n"},
      {"FMG only, no rows", {}, 8, "0,1,2,3,4,5,6,7,8,9\n"},
      {"rows",
       {{0.5, 1.25, 3.0, 1700000000.25}, {0.0, 2.0, 1.0, 1700000000.5}},
       2,
       "0,1,2,3\n0.5,1.25,3,1700000000.25\n0.0,2.0,1,1700000000.5\n"},
      // The log was made under an earlier training with another k: its rows decide.
      {"rows of another k", {{0.5, 2.0, 1700000000.0}}, 11, "0,1,2\n0.5,2,1700000000.0\n"},
      {"a class that is no whole number", {{0.5, 2.5, 1.0}}, 1, "0,1,2\n0.5,2.5,1.0\n"},
  };
  // A row is k features, then the class, then the time, so the header counts from 0 to k + 1: k =
  // 11 gives 0 to 12. The class loses its decimal point when it is whole, while 2.5 keeps its
  // fraction.
  for (const auto& each : cases) {
    EXPECT_EQ(csv_text([&](CsvWriter& out) { write_testing_log(out, each.rows, each.chosen_k); }),
              each.text)
        << each.name;
  }
}

TEST(CsvTables, InconsistentTablesAreRefusedBeforeWriting) {
  RmsTable short_classes;
  short_classes.values = {sample(1.0), sample(2.0)};
  short_classes.classes = {1};
  // Three values cannot fill rows of two columns.
  const FeatureTable partial_row{{"FSR_1", "FSR_2"}, {1.0, 2.0, 3.0}};
  const std::vector<TestingRow> ragged = {{0.5, 1.0, 2.0}, {0.5, 1.0}};
  // A row needs at least a class and a time, so one value is too few even with k = 0.
  const std::vector<TestingRow> no_time = {{1.0}};

  Collected out;
  CsvWriter writer(out.sink(), 64);
  EXPECT_THROW(write_rms_table(writer, short_classes), std::invalid_argument);
  EXPECT_THROW(write_feature_table(writer, partial_row), std::invalid_argument);
  EXPECT_THROW(write_testing_log(writer, ragged, 1), std::invalid_argument);
  EXPECT_THROW(write_testing_log(writer, no_time, 0), std::invalid_argument);
  writer.flush();
  // The flush would bring out anything buffered before a throw, so an empty text shows that the
  // checks ran ahead of the first write, header included.
  EXPECT_EQ(out.text, "");
}

}  // namespace
}  // namespace vemora
