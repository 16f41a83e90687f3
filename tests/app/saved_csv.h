#pragma once
// Reading back the files a session saved, for the window tests that check them.
#include <filesystem>
#include <string>
#include <vector>

namespace vemora::testing {

// A saved CSV file: its header's names and its rows of numbers.
struct SavedCsv {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
};

// Reads a saved CSV file. A file that cannot be read or does not end with a line end, or
// a field that is not wholly a number, fails the test that reads it.
SavedCsv read_saved_csv(const std::filesystem::path& path);

}  // namespace vemora::testing
