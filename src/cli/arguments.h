#pragma once
// The one argument parser of the subcommands: positional arguments and options, long
// ("--folds 5" or "--folds=5") with an optional one-letter form ("-o FILE"); "--" ends
// the options. Every subcommand takes --help (-h).
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::cli {

struct OptionSpec {
  std::string_view name;  // without the dashes: "folds"
  char letter = 0;        // 'o' for -o, or 0
  bool takes_value = false;
};

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> values;  // options with a value
  std::set<std::string, std::less<>> flags;                // options without one
  bool help = false;

  std::optional<std::string> value(std::string_view name) const;
  bool flag(std::string_view name) const { return flags.contains(name); }
};

// Throws UsageError (command.h) for an unknown option, an option given twice, or an
// option's value missing.
ParsedArguments parse_arguments(std::span<const std::string> args,
                                std::span<const OptionSpec> options);

// A whole number of at least `least`, for an option's value; throws UsageError.
std::size_t count_value(std::string_view option, const std::string& text, std::size_t least);

}  // namespace vemora::cli
