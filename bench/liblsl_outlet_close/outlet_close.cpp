// Closes liblsl outlets with an inlet connected, round after round, and says what the
// inlet received: a check of liblsl itself, built by scripts/liblsl-outlet-close.sh
// against the release and against our patched build, under ThreadSanitizer (whose reports
// the script counts). Each round pushes ten samples, waits until they are out, and closes
// the outlet either with the inlet still connected or just after the inlet went away.
//   outlet_close ROUNDS
// prints "rounds R extra E" (E: rounds whose inlet got more samples than were pushed).
#include <lsl_cpp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int pushed = 10;

std::unique_ptr<lsl::stream_inlet> connect(const std::string& name, double since) {
  const auto found =
      lsl::resolve_stream("name='" + name + "' and created_at>" + std::to_string(since), 1, 10.0);
  if (found.empty()) return nullptr;
  auto inlet = std::make_unique<lsl::stream_inlet>(found.front());
  inlet->open_stream(10.0);
  return inlet;
}

// One round; says whether the inlet received more than was pushed.
bool round_got_extra(int round, bool inlet_leaves_first) {
  const std::string name = "outlet-close-" + std::to_string(round);
  const double since = lsl::local_clock();
  auto outlet = std::make_unique<lsl::stream_outlet>(
      lsl::stream_info(name, "Check", 3, 1000.0, lsl::cf_double64, name));
  auto inlet = connect(name, since);
  if (!inlet) {
    std::fprintf(stderr, "round %d: no stream\n", round);
    std::exit(1);
  }
  while (!outlet->have_consumers()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::vector<double> sample{1.0, 2.0, 3.0};
  for (int k = 0; k < pushed; ++k) outlet->push_sample(sample, 1000.0 + k);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (inlet_leaves_first) inlet.reset();
  outlet.reset();
  if (!inlet) return false;
  int received = 0;
  std::vector<double> got;
  while (inlet->pull_sample(got, 0.5) != 0.0) ++received;
  return received > pushed;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  int extra = 0;
  for (int round = 0; round < rounds; ++round)
    if (round_got_extra(round, round % 2 == 1)) ++extra;
  std::printf("rounds %d extra %d\n", rounds, extra);
  return 0;
}
