/*
 * Converts between the comma-separated group list and five flags indexed in the fixed group order.
 * Matching is by upper-cased name, and a repeated name just sets its flag again.
 */
#include "cli/channel_group_option.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "cli/command.h"
#include "core/model/model_provenance.h"

namespace vemora::cli {
namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return result;
}

std::size_t group_index(std::string_view name) {
  const std::string wanted = upper(name);
  for (std::size_t g = 0; g < group_option_names.size(); ++g) {
    if (group_option_names[g] == wanted) return g;
  }
  throw UsageError(fmt::format("unknown channel group '{}' in --groups; the groups are {}", name,
                               fmt::join(group_option_names, ", ")));
}

}  // namespace

std::array<bool, 5> parse_groups(std::string_view list) {
  std::array<bool, 5> ticked{};
  std::size_t start = 0;
  // With "<=" an empty last piece is looked up too, so "" and "FMG," are refused. For
  // "FMG,GRAVITY" (11 characters) start goes 0, 4, 12.
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    ticked[group_index(list.substr(start, comma - start))] = true;
    start = comma + 1;
  }
  return ticked;
}

std::string group_list(const std::array<bool, 5>& ticked) { return group_keys_of(ticked, ","); }

}  // namespace vemora::cli
