#pragma once
// The core's console lines (core/console.h: "Data windows cut", the chosen columns,
// "Support Vector Machine is trained", why a training failed) are the window's progress;
// in vemora_cli they belong on standard error, beside its own progress, so that standard
// output carries the results alone (a model summary, a table, a testing log that a script
// pipes on). The console's writer writes to the process's standard output, so the program
// moves that to standard error at its start and keeps the original for its results (one
// translation unit per platform).
#include <string_view>

namespace vemora::cli {

// Points the process's standard output at standard error; from now on
// write_results() reaches the original standard output. Call once, before any console line.
void send_console_to_error();

// Writes all of `bytes` to the original standard output; false when it will not take them.
bool write_results(std::string_view bytes);

}  // namespace vemora::cli
