/*
 * Puts the settings into words: a vote length of 0 or 1 reads as no vote, while a threshold of 0
 * still reads as a rejection, since its presence is tested and not its value.
 */
#include "core/control/control_settings.h"

#include <fmt/format.h>

namespace vemora {

std::string ControlSettings::description() const {
  const std::string vote =
      vote_length > 1 ? fmt::format("vote of {}", vote_length) : std::string("no vote");
  const std::string rejection = reject_below
                                    ? fmt::format("rejection below margin {}", *reject_below)
                                    : std::string("no rejection");
  return vote + ", " + rejection;
}

}  // namespace vemora
