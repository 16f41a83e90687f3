// The simulator executable as a person or a script runs it: the port's path first, a
// clean end on SIGTERM, strict arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/armband/armband.h"
#include "host_port.h"

extern char** environ;

namespace vemora::sim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The executable is built beside the tests: <build>/src/sim next to <build>/tests.
fs::path executable() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "sim" /
         "vemora_armband_sim";
}

class Process {
 public:
  explicit Process(std::vector<std::string> arguments) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    arguments.insert(arguments.begin(), executable().string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (failed != 0) throw std::runtime_error("posix_spawn");
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // One line of standard output, without its line feed.
  std::string read_line() {
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  std::string read_all_errors() {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  void signal(int number) { ::kill(pid_, number); }
  // The exit code, or -1 when it ended by a signal.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

class SimulatorExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(executable())) GTEST_SKIP() << "not built: " << executable();
  }
};

TEST_F(SimulatorExecutable, PrintsItsPortFirstServesItAndEndsCleanlyOnSigterm) {
  const fs::path port_file =
      fs::temp_directory_path() / ("vemora-sim-port-" + std::to_string(::getpid()));
  Process simulator({"--rate", "100", "--port-file", port_file.string()});
  const std::string port = simulator.read_line();
  ASSERT_FALSE(port.empty());
  std::ifstream written(port_file);
  std::string from_file;
  std::getline(written, from_file);
  EXPECT_EQ(from_file, port);
  {
    testing::HostPort host(port);
    host.write("0");
    EXPECT_EQ(host.read(1, 5000ms), std::string(1, armband_acknowledgement));
    host.write("2");
    EXPECT_EQ(host.read(208, 5000ms).size(), 208u);
    host.write("3");
  }
  EXPECT_NE(simulator.read_line().find("handshake"), std::string::npos);
  simulator.signal(SIGTERM);
  EXPECT_EQ(simulator.wait(), 0);
  EXPECT_FALSE(fs::exists(port_file));
  EXPECT_FALSE(testing::can_open(port));
}

// The frame log holds every frame the host got, in order, with the gesture each carried,
// and nothing the host did not get: what a recording is checked against.
TEST_F(SimulatorExecutable, WritesEveryFrameSentToItsFrameLogAtExit) {
  const fs::path log_file =
      fs::temp_directory_path() / ("vemora-sim-frames-" + std::to_string(::getpid()));
  Process simulator({"--rate", "100", "--first-gesture", "3", "--frame-log", log_file.string()});
  const std::string port = simulator.read_line();
  std::string received;
  {
    testing::HostPort host(port);
    host.write("2");
    received = host.read(3 * frame_size, 5000ms);
    host.write("3");
    received += host.read_for(300ms);
  }
  ASSERT_GE(received.size(), 3 * frame_size);
  ASSERT_EQ(received.size() % frame_size, 0u);
  simulator.signal(SIGTERM);
  ASSERT_EQ(simulator.wait(), 0);

  std::ifstream log(log_file);
  std::string logged;
  for (std::string line; std::getline(log, line);) {
    ASSERT_EQ(line.substr(0, 2), "3 ");
    ASSERT_EQ(line.size(), 2 + 2 * frame_size);
    for (std::size_t b = 2; b < line.size(); b += 2)
      logged.push_back(static_cast<char>(std::stoi(line.substr(b, 2), nullptr, 16)));
  }
  fs::remove(log_file);
  EXPECT_TRUE(logged == received) << logged.size() << " bytes logged, " << received.size()
                                  << " received";
}

TEST_F(SimulatorExecutable, SigintEndsItToo) {
  Process simulator({});
  ASSERT_FALSE(simulator.read_line().empty());
  simulator.signal(SIGINT);
  EXPECT_EQ(simulator.wait(), 0);
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Started by a script with --exit-with-parent, the simulator keeps none of the script's
// descriptors, and ends cleanly (its port file removed) when the script is killed
// outright, with no trap of the script's own to stop it.
TEST_F(SimulatorExecutable, EndsWithAParentKilledOutrightAndKeepsNoInheritedDescriptor) {
  const fs::path port_file =
      fs::temp_directory_path() / ("vemora-sim-parent-" + std::to_string(::getpid()));
  int inherited[2];
  ASSERT_EQ(::pipe2(inherited, O_CLOEXEC), 0);  // only the copy at 5 is handed on
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inherited[1], 5);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The script hands descriptor 5 to the simulator only, then waits as "sleep".
  std::vector<std::string> arguments = {
      "/bin/sh", "-c", "\"$0\" --exit-with-parent --port-file \"$1\" & exec sleep 600 5>&-",
      executable().string(), port_file.string()};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t script = -1;
  ASSERT_EQ(posix_spawn(&script, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(inherited[1]);

  ASSERT_TRUE(eventually([&] { return fs::exists(port_file); })) << "the simulator started";
  pollfd end{inherited[0], POLLIN, 0};
  ASSERT_EQ(::poll(&end, 1, 20000), 1) << "a descriptor from the script is still held";
  char byte;
  EXPECT_EQ(::read(inherited[0], &byte, 1), 0) << "no writer is left";
  ::close(inherited[0]);

  ::kill(script, SIGKILL);
  ::waitpid(script, nullptr, 0);
  EXPECT_TRUE(eventually([&] { return !fs::exists(port_file); }))
      << "the simulator outlived the script that started it";
  fs::remove(port_file);
}

// Writes `text` to the FIFO as `echo text > fifo` does: open, write, close.
void tell_wearer(const fs::path& fifo, const std::string& text) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << fifo;
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Reads frames until one carries `gesture`'s pattern; false if none does for a while.
bool frames_turn_to(testing::HostPort& host, int gesture, int gesture_count) {
  for (int frames = 0; frames < 1000; ++frames) {
    const std::string bytes = host.read(frame_size, 5000ms);
    if (bytes.size() != frame_size) return false;
    if (testing::nearest_gesture(testing::decode_frame(bytes), gesture_count) == gesture)
      return true;
  }
  return false;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The wearer's control channel end to end: lines written by writers that come and go
// change what the port streams; a bad line is reported once and ignored; the FIFO the
// simulator made is gone when it ends.
TEST_F(SimulatorExecutable, FollowsPromptsWrittenToItsWearerControlFifo) {
  const fs::path fifo =
      fs::temp_directory_path() / ("vemora-sim-wearer-" + std::to_string(::getpid()));
  fs::remove(fifo);
  Process simulator({"--rate", "100", "--gestures", "4", "--schedule", "fixed",
                     "--reaction-seconds", "0.05", "--wearer-control", fifo.string()});
  const std::string port = simulator.read_line();
  ASSERT_FALSE(port.empty());
  ASSERT_TRUE(fs::is_fifo(fifo)) << "made before the port is announced";
  {
    testing::HostPort host(port);
    host.write("2");
    ASSERT_TRUE(frames_turn_to(host, 0, 4)) << "the schedule's gesture first";
    tell_wearer(fifo, "prompt 2\n");
    EXPECT_TRUE(frames_turn_to(host, 2, 4));
    tell_wearer(fifo, "prompt nine\n");
    tell_wearer(fifo, "prompt 7\n");  // beyond the four gestures
    tell_wearer(fifo, "\n");          // blank: nothing to say about it
    tell_wearer(fifo, "  prompt 3\r\n");
    EXPECT_TRUE(frames_turn_to(host, 3, 4)) << "the bad lines ended nothing";
    tell_wearer(fifo, "release\n");
    EXPECT_TRUE(frames_turn_to(host, 0, 4)) << "the schedule leads again";
    host.write("3");
  }
  simulator.signal(SIGTERM);
  EXPECT_EQ(simulator.wait(), 0);
  EXPECT_FALSE(fs::exists(fifo)) << "the FIFO it made is removed";
  const std::string errors = simulator.read_all_errors();
  EXPECT_EQ(occurrences(errors, "\n"), 2u) << errors;
  EXPECT_EQ(occurrences(errors, "wearer control: ignored the line 'prompt nine'"), 1u) << errors;
  EXPECT_EQ(occurrences(errors, "wearer control: ignored the line 'prompt 7'"), 1u) << errors;
}

// A FIFO already at the path is taken and left there; anything else is refused before
// the port is announced, and left as it was.
TEST_F(SimulatorExecutable, TakesOnlyAFifoForItsWearerControl) {
  const fs::path path =
      fs::temp_directory_path() / ("vemora-sim-not-fifo-" + std::to_string(::getpid()));
  std::ofstream(path) << "notes\n";
  {
    Process simulator({"--wearer-control", path.string()});
    EXPECT_EQ(simulator.wait(), 1);
    EXPECT_NE(simulator.read_all_errors().find(path.string() + " exists and is not a FIFO"),
              std::string::npos);
    EXPECT_EQ(simulator.read_line(), "") << "no port announced";
  }
  std::ifstream kept(path);
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "notes");
  fs::remove(path);

  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  Process simulator({"--wearer-control", path.string()});
  EXPECT_FALSE(simulator.read_line().empty());
  simulator.signal(SIGTERM);
  EXPECT_EQ(simulator.wait(), 0);
  EXPECT_TRUE(fs::is_fifo(path)) << "a FIFO it did not make is left";
  fs::remove(path);
}

TEST_F(SimulatorExecutable, UnknownOptionGivesUsageAndExitCodeTwo) {
  Process simulator({"--frobnicate"});
  EXPECT_EQ(simulator.wait(), 2);
  const std::string errors = simulator.read_all_errors();
  EXPECT_NE(errors.find("unknown option '--frobnicate'"), std::string::npos) << errors;
  EXPECT_NE(errors.find("usage: vemora_armband_sim"), std::string::npos) << errors;
  EXPECT_EQ(simulator.read_line(), "") << "nothing on standard output";
}

}  // namespace
}  // namespace vemora::sim
