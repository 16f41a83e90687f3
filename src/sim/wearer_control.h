#pragma once
// The wearer's control channel of the simulator executable: a named pipe (FIFO) that
// scripts and tests write lines to, "prompt N" (perform gesture N) and "release" (the
// schedule leads again), each ended by a line feed. Writers may come and go
// (`echo "prompt 2" > PATH` again and again): the channel holds a writing end of its own,
// so that no writer's close looks like the end of the channel to its reader.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "sim/wake_pipe.h"

namespace vemora::sim {

struct WearerCommand {
  bool release = false;
  int gesture = 0;  // the gesture to perform, unless a release
};

// One line of the channel (without its line feed; spaces and a carriage return around the
// words are taken); std::nullopt for a blank line. Throws std::invalid_argument saying what
// a line may hold. The gesture's range is the simulator's to check.
std::optional<WearerCommand> parse_wearer_command(std::string_view line);

// The line as one printable text: bytes outside printable ASCII as \xHH.
std::string printable_line(std::string_view line);

class WearerControl {
 public:
  // The longest line taken whole; a longer one is handed on cut short (and fails to parse).
  static constexpr std::size_t max_line_length = 256;

  using LineHandler = std::function<void(const std::string& line)>;

  // Makes a FIFO at `path`, or takes the FIFO already there, and hands each line read from
  // it to `handle` on a thread of its own, in order. Throws std::runtime_error when `path`
  // holds something else and std::system_error when the FIFO cannot be made or opened.
  WearerControl(std::string path, LineHandler handle);
  // Stops reading; removes the FIFO if it made it. Lines not yet read are dropped.
  ~WearerControl();
  WearerControl(const WearerControl&) = delete;
  WearerControl& operator=(const WearerControl&) = delete;

 private:
  void read_lines() noexcept;
  void take(const char* bytes, std::size_t count);
  void hand_on(const std::string& line) noexcept;

  std::string path_;
  LineHandler handle_;
  bool made_fifo_ = false;
  int read_fd_ = -1;
  int own_write_fd_ = -1;
  WakePipe stop_;
  std::string partial_;    // the line read so far
  bool skipping_ = false;  // the rest of a line too long, up to its line feed
  std::thread thread_;     // last: it starts once everything above exists
};

}  // namespace vemora::sim
