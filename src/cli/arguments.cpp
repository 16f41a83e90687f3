/*
 * Turns a subcommand's raw arguments into positional names, option values and flags.
 * parse_arguments walks the arguments once, left to right, and asks named_option to match each one
 * against the caller's option table; results are stored under the long name whichever form was
 * typed. Anything that does not fit the table leaves as a UsageError, so a returned result has
 * passed these checks. count_value is a later step that a subcommand applies to a value's text.
 */
#include "cli/arguments.h"

#include <fmt/format.h>

#include <charconv>

#include "cli/command.h"

namespace vemora::cli {
namespace {

const OptionSpec* find_long(std::span<const OptionSpec> options, std::string_view name) {
  for (const OptionSpec& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const OptionSpec* find_letter(std::span<const OptionSpec> options, char letter) {
  for (const OptionSpec& option : options) {
    // Letter 0 marks an option without a short form, so it must never count as a match.
    if (option.letter != 0 && option.letter == letter) return &option;
  }
  return nullptr;
}

// The option an argument names ("--name", "--name=value", "-x"), with a value written
// into it, or nothing for a positional argument.
struct NamedOption {
  const OptionSpec* spec = nullptr;
  std::optional<std::string> inline_value;
};

std::optional<NamedOption> named_option(const std::string& arg,
                                        std::span<const OptionSpec> options) {
  if (arg.size() < 2 || arg[0] != '-') return std::nullopt;  // "-" alone is a name
  NamedOption named;
  if (arg[1] == '-') {
    std::string_view name = std::string_view(arg).substr(2);
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      named.inline_value = std::string(name.substr(equals + 1));
      name = name.substr(0, equals);
    }
    // For "--folds=5" the name is "folds" and the value "5". "--csv=" gives an empty value, which
    // still counts as given.
    named.spec = find_long(options, name);
  } else if (arg.size() == 2) {
    // Short options are exactly two characters: "-ofile" or a bundle such as "-ab" leaves spec
    // null and is rejected below, as is a negative number like "-5".
    named.spec = find_letter(options, arg[1]);
  }
  if (named.spec == nullptr) throw UsageError(fmt::format("unknown option '{}'", arg));
  return named;
}

}  // namespace

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

ParsedArguments parse_arguments(std::span<const std::string> args,
                                std::span<const OptionSpec> options) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    const std::optional<NamedOption> named = named_option(arg, options);
    if (!named) {
      parsed.positional.push_back(arg);
      continue;
    }
    const std::string name(named->spec->name);
    // Both containers are checked under the long name, so a short and a long spelling of one
    // option also collide.
    if (parsed.values.contains(name) || parsed.flags.contains(name)) {
      throw UsageError(fmt::format("--{} is given twice", name));
    }
    if (!named->spec->takes_value) {
      if (named->inline_value) throw UsageError(fmt::format("--{} takes no value", name));
      parsed.flags.insert(name);
    } else if (named->inline_value) {
      parsed.values[name] = *named->inline_value;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like: in "--csv --json", "--json" becomes the
      // file name. The increment keeps the loop from reading it again.
      parsed.values[name] = args[++i];
    } else {
      throw UsageError(fmt::format("--{} needs a value", name));
    }
  }
  return parsed;
}

std::size_t count_value(std::string_view option, const std::string& text, std::size_t least) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that is not a digit, so "5x" parses as 5 but ends
  // early and is refused. Empty text, "-1", "+5" and numbers too large for size_t set the error.
  if (error != std::errc() || end != text.data() + text.size() || number < least) {
    throw UsageError(
        fmt::format("--{} takes a whole number of at least {}, not '{}'", option, least, text));
  }
  return number;
}

}  // namespace vemora::cli
