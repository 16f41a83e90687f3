/*
 * Moves the callable in and calls it from run(); an empty one throws std::bad_function_call.
 */
#include "worker.h"

#include <utility>

namespace vemora {

Worker::Worker(std::function<void()> job) : job_(std::move(job)) { setAutoDelete(true); }

void Worker::run() { job_(); }

}  // namespace vemora
