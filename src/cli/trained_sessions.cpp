/*
 * Pools the loaded sessions into one set of recordings, trains on it and turns a failed training
 * into a WorkError. The sessions' own stamps and rows are kept beside the pool, because the
 * trained result records where its data came from. The group choice is parsed separately and
 * passed in.
 */
#include "cli/trained_sessions.h"

#include <ostream>

#include "cli/channel_group_option.h"
#include "cli/command.h"
#include "core/console.h"
#include "core/session/pooled_recordings.h"

namespace vemora::cli {

RecordedTraining train_sessions(const std::vector<LoadedSession>& sessions,
                                const std::array<bool, 5>& ticked, std::ostream& err) {
  const OrderedMap<SampleRows> pooled = pool_recordings(recordings_of(sessions));
  err << "Training on " << pooled.size() << " gesture" << (pooled.size() == 1 ? "" : "s") << " of "
      << sessions.size() << " session" << (sessions.size() == 1 ? "" : "s") << " with the groups "
      << group_list(ticked) << "\n"
      << std::flush;
  std::optional<RecordedTraining> trained = train_on_recordings(pooled, ticked);
  // The core's lines (why a training failed among them) come before the verdict.
  console::flush();
  if (!trained) throw WorkError("the training failed (the line before says why)");
  // Pooling merges the rows of equal gestures, so the provenance is filled from the separate
  // sessions, in the order given.
  for (const LoadedSession& loaded : sessions) {
    add_trained_session(trained->provenance, loaded.session.stamp, loaded.session.raw);
  }
  // The move takes the result out of the optional; returning *trained plainly would copy it.
  return std::move(*trained);
}

std::array<bool, 5> groups_option(const ParsedArguments& arguments, bool required) {
  if (const auto list = arguments.value("groups")) return parse_groups(*list);
  if (required) throw UsageError("--groups is required (for example --groups FMG,GRAVITY)");
  return {true, false, false, false, false};
}

}  // namespace vemora::cli
