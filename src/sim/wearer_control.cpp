/*
 * Receives text lines through a FIFO on a thread of its own: read_lines() waits for bytes, take()
 * cuts them into lines, and hand_on() gives each line to the handler, which therefore runs on that
 * thread. A line may span several reads, so partial_ and skipping_ carry its state between them.
 * The thread starts last, once both descriptors are open. The parsing and printing functions use
 * none of this state.
 */
#include "sim/wearer_control.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vemora::sim {
namespace {

// The words are views into the caller's text and must not outlive it.
std::vector<std::string_view> words_of(std::string_view line) {
  constexpr std::string_view blanks = " \t\r";
  std::vector<std::string_view> words;
  for (std::size_t at = line.find_first_not_of(blanks); at != std::string_view::npos;) {
    // The last word may have no blank after it; the search then gives npos, which the minimum
    // turns into the line's end.
    const std::size_t end = std::min(line.find_first_of(blanks, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(blanks, end);
  }
  return words;
}

std::system_error system_error(const std::string& what) {
  return std::system_error(errno, std::generic_category(), "wearer control: " + what);
}

std::runtime_error not_a_fifo(const std::string& path) {
  return std::runtime_error(fmt::format("wearer control: {} exists and is not a FIFO", path));
}

}  // namespace

std::optional<WearerCommand> parse_wearer_command(std::string_view line) {
  const std::vector<std::string_view> words = words_of(line);
  if (words.empty()) return std::nullopt;
  if (words[0] == "release") {
    if (words.size() != 1) throw std::invalid_argument("\"release\" takes nothing after it");
    return WearerCommand{.release = true};
  }
  if (words[0] != "prompt") throw std::invalid_argument("expected \"prompt N\" or \"release\"");
  if (words.size() != 2) throw std::invalid_argument("\"prompt\" takes one gesture number");
  int gesture = 0;
  const std::string_view number = words[1];
  const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), gesture);
  // "3x" parses as 3 but stops before the x, so it is refused, as is a number too large for int.
  // "-1" passes: the range is not checked here.
  if (error != std::errc() || stop != number.data() + number.size())
    throw std::invalid_argument(
        fmt::format("'{}' is not a gesture number", printable_line(number)));
  return WearerCommand{.gesture = gesture};
}

std::string printable_line(std::string_view line) {
  std::string text;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so an escape in the output cannot be confused with the same
    // characters in the input.
    if (byte >= 0x20 && byte < 0x7f && byte != '\\')
      text.push_back(c);
    else
      text += fmt::format("\\x{:02x}", byte);
  }
  return text;
}

WearerControl::WearerControl(std::string path, LineHandler handle)
    : path_(std::move(path)), handle_(std::move(handle)) {
  if (::mkfifo(path_.c_str(), 0600) == 0) {
    // Remembered so that only a FIFO made here is unlinked; one that already existed is left in
    // place.
    made_fifo_ = true;
  } else if (errno != EEXIST) {
    throw system_error("cannot make the FIFO " + path_);
  } else if (struct stat existing{};
             ::stat(path_.c_str(), &existing) == 0 && !S_ISFIFO(existing.st_mode)) {
    // Refused before it is opened: opening a device could already act on it.
    throw not_a_fifo(path_);
  }
  try {
    // Not blocking, so that opening needs no writer; the own writing end then opens at once.
    read_fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (read_fd_ < 0) throw system_error("cannot open " + path_);
    struct stat opened {};
    // Checked again on the descriptor itself, since the path may name something else by the time
    // it is opened.
    if (::fstat(read_fd_, &opened) != 0 || !S_ISFIFO(opened.st_mode)) throw not_a_fifo(path_);
    // The reading end must be open first: a non-blocking open for writing fails with ENXIO while
    // the FIFO has no reader.
    own_write_fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own_write_fd_ < 0) throw system_error("cannot open " + path_);
  } catch (...) {
    if (read_fd_ >= 0) ::close(read_fd_);
    if (made_fifo_) ::unlink(path_.c_str());
    throw;
  }
  thread_ = std::thread([this] { read_lines(); });
}

WearerControl::~WearerControl() {
  // Joined before the descriptors are closed, because the thread polls and reads them until it
  // sees the wake-up.
  stop_.wake();
  thread_.join();
  ::close(own_write_fd_);
  ::close(read_fd_);
  if (made_fifo_) ::unlink(path_.c_str());
}

void WearerControl::read_lines() noexcept {
  for (;;) {
    // Built anew with zero revents, so an interrupted poll finds no event below and goes round
    // again.
    pollfd fds[2] = {{read_fd_, POLLIN, 0}, {stop_.read_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Looked at before the FIFO, so a stop wins over lines still waiting there.
    if (fds[1].revents & POLLIN) return;
    // The own writing end keeps hang-ups away; an error means the channel is broken.
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    char buffer[512];
    const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
    if (n > 0) take(buffer, static_cast<std::size_t>(n));
  }
}

void WearerControl::take(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      if (!skipping_) hand_on(partial_);
      partial_.clear();
      skipping_ = false;
    } else if (!skipping_) {
      partial_.push_back(c);
      // A line reaching the limit is handed on once, cut to max_line_length bytes, and the rest is
      // dropped up to the newline. Its tail is thus not taken for a line of its own, and partial_
      // stays bounded.
      if (partial_.size() >= max_line_length) {
        hand_on(partial_);
        partial_.clear();
        skipping_ = true;
      }
    }
  }
}

// An exception leaving the reader thread would end the process, so a line the handler refuses is
// only reported and the next one is still read.
void WearerControl::hand_on(const std::string& line) noexcept {
  try {
    handle_(line);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wearer control: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "wearer control: a line could not be followed\n");
  }
}

}  // namespace vemora::sim
