// The subcommands' one argument parser: long and short options, values inline or next,
// "--" and the refusals that make a usage error.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.h"

namespace vemora::cli {
namespace {

// Each test parses a short command line against this shared table, where 0 marks an option without
// a short letter and the last field says whether it takes a value. Accepted lines are checked
// through the returned struct, refused ones through the exact text of the UsageError. Converting a
// value to a count is tested apart from parsing.
constexpr OptionSpec parser_options[] = {
    {"folds", 0, true}, {"output", 'o', true}, {"force", 0, false}};

ParsedArguments parsed(const std::vector<std::string>& args) {
  return parse_arguments(args, parser_options);
}

TEST(CliArguments, TakesPositionalsOptionsAndFlagsInAnyOrder) {
  // Everything after "--" is positional, so "--odd name" is kept although the table has no such
  // option.
  const ParsedArguments arguments =
      parsed({"a.csv", "--folds", "3", "-o", "m.sav", "b.csv", "--force", "--", "--odd name"});
  EXPECT_EQ(arguments.positional, (std::vector<std::string>{"a.csv", "b.csv", "--odd name"}));
  EXPECT_EQ(arguments.value("folds"), "3");
  EXPECT_EQ(arguments.value("output"), "m.sav");
  EXPECT_TRUE(arguments.flag("force"));
  EXPECT_FALSE(arguments.help);

  EXPECT_EQ(parsed({"--output=x.sav", "-"}).value("output"), "x.sav");
  EXPECT_EQ(parsed({"-"}).positional, (std::vector<std::string>{"-"}));
  // Help is recognised in both spellings though the table lists neither.
  EXPECT_TRUE(parsed({"x", "-h"}).help);
  EXPECT_TRUE(parsed({"--help", "--folds", "2"}).help);
}

TEST(CliArguments, RefusesWhatItCannotTake) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--folds"}, "--folds needs a value"},
      {{"--folds", "2", "--folds=3"}, "--folds is given twice"},
      {{"--force=yes"}, "--force takes no value"},
  };
  for (const auto& [args, message] : cases) {
    try {
      parsed(args);
      // Reached only when parsing threw nothing; without it a wrongly accepted line would pass
      // unnoticed.
      ADD_FAILURE() << message;
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(CliArguments, CountsAreWholeNumbersOfAtLeastTheLeast) {
  // The last argument is the least count allowed, so "1" below is refused although it is whole.
  EXPECT_EQ(count_value("folds", "7", 2), 7u);
  for (const std::string text : {"1", "", "2.5", "-3", "5x"}) {
    EXPECT_THROW(count_value("folds", text, 2), UsageError) << text;
  }
}

}  // namespace
}  // namespace vemora::cli
