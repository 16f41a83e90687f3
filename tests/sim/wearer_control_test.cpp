// The wearer's control channel on its own: what a line may say, and a FIFO read line by
// line across writers that come and go.
#include "sim/wearer_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/eventually.h"

namespace vemora::sim {
namespace {

TEST(WearerCommandLine, PromptNReleaseOrBlank) {
  struct Case {
    const char* line;
    std::optional<int> prompt;  // unset: a release
  };
  for (const Case& c :
       {Case{"prompt 2", 2}, Case{" prompt\t7\r", 7}, Case{"release", {}}, Case{"release\r", {}}}) {
    const auto command = parse_wearer_command(c.line);
    ASSERT_TRUE(command) << c.line;
    // Release has to be set exactly when no number was given, so a command is one or the other.
    EXPECT_EQ(command->release, !c.prompt) << c.line;
    if (c.prompt) {
      EXPECT_EQ(command->gesture, *c.prompt) << c.line;
    }
  }
  // A blank line gives no command and no error, while the malformed ones below throw. The keyword
  // is case-sensitive and the number decimal, so "Prompt 2" and "prompt 0x2" fail.
  EXPECT_FALSE(parse_wearer_command(""));
  EXPECT_FALSE(parse_wearer_command(" \r"));
  for (const char* bad : {"prompt", "prompt 2 3", "prompt two", "prompt 2x", "prompt 0x2",
                          "Prompt 2", "release now", "perform 2", "2"})
    EXPECT_THROW(parse_wearer_command(bad), std::invalid_argument) << bad;
  // The backslash is escaped too, so a literal one cannot be mistaken for the start of an escape.
  EXPECT_EQ(printable_line("a\tb\\\xff"), "a\\x09b\\x5c\\xff");
}

// Writes `text` as one writer: open, write, close.
void write_as_one_writer(const std::filesystem::path& fifo, const std::string& text) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST(WearerControlFifo, ReadsLinesAcrossWritersAndRemovesTheFifoItMade) {
  const auto fifo = std::filesystem::temp_directory_path() /
                    ("vemora-wearer-control-" + std::to_string(::getpid()));
  std::filesystem::remove(fifo);
  // Declared outside the block, because the handler refers to both until the control is destroyed.
  std::mutex mutex;
  std::vector<std::string> lines;
  {
    WearerControl control(fifo.string(), [&](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
      // Thrown after the line is stored; the lines after it must still arrive.
      if (line == "throw") throw std::runtime_error("a handler that fails");
    });
    ASSERT_TRUE(std::filesystem::is_fifo(fifo));
    // The tail "prom" has no line feed when this writer closes, so it must be kept and joined with
    // the next writer's "pt 2".
    write_as_one_writer(fifo, "prompt 1\nthrow\nprom");
    write_as_one_writer(fifo, "pt 2\n");  // a line is whole at its line feed
    // The 300 characters come out cut to max_line_length, the rest dropped rather than handed on
    // as another line, so "release" is the fifth and last.
    write_as_one_writer(fifo, std::string(300, 'x') + "\nrelease\n");
    ASSERT_TRUE(testing::eventually([&] {
      std::lock_guard lock(mutex);
      return lines.size() >= 5;
    }));
  }
  EXPECT_FALSE(std::filesystem::exists(fifo));
  const std::vector<std::string> expected = {
      "prompt 1", "throw", "prompt 2", std::string(WearerControl::max_line_length, 'x'), "release"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vemora::sim
