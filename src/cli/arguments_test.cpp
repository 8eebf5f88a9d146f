/*
 * Runs parseArgs and parseCommandLine over tables of argument lists and compares what comes back.
 * The parseArgs tests look at the returned maps, positionals and error texts alone. The
 * parseCommandLine test also captures both standard streams, because where the text goes is part
 * of what it promises. The paths and serials are plain strings here; nothing is opened or
 * contacted.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace fixdesk::cli {
namespace {

const std::vector<OptionRule> kRecoverOptions{{"--branch", true}, {"--factory-reset", false}};

// An empty inline value counts as given: "--branch=" maps to "", whereas "--branch" at the end of
// the list is an error in the Mistakes test.
TEST(ParseArgs, OptionsAndNames) {
  const struct {
    Args args;
    std::vector<std::string> names;
    std::map<std::string, std::string> options;
  } cases[] = {
      {{"SN-1", "--branch", "dev", "--factory-reset"}, {"SN-1"}, {{"--branch", "dev"}, {"--factory-reset", ""}}},
      {{"--branch=dev", "SN-1", "10.0.0.5"}, {"SN-1", "10.0.0.5"}, {{"--branch", "dev"}}},
      {{"--branch=", "SN-1"}, {"SN-1"}, {{"--branch", ""}}},
      {{"SN-1", "--", "--factory-reset", "-"}, {"SN-1", "--factory-reset", "-"}, {}},
      {{"-h"}, {}, {{"--help", ""}}},
  };
  for (const auto& c : cases) {
    auto parsed = parseArgs(c.args, kRecoverOptions);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->positionals, c.names);
    EXPECT_EQ(parsed->options, c.options);
  }
}

// The texts are compared whole, since parseCommandLine puts them unchanged into the line the user
// sees.
TEST(ParseArgs, Mistakes) {
  const struct {
    Args args;
    std::string error;
  } cases[] = {
      {{"SN-1", "--bogus"}, "unknown option --bogus"},
      {{"SN-1", "-x"}, "unknown option -x"},
      {{"SN-1", "--branch"}, "option --branch needs a value"},
      {{"--factory-reset=yes", "SN-1"}, "option --factory-reset takes no value"},
  };
  for (const auto& c : cases) {
    auto parsed = parseArgs(c.args, kRecoverOptions);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// With both limits at 2, one name and three names each fail. The last case fails earlier, in
// parseArgs, because this command has no options.
TEST(ParseCommandLine, NamesCountedAndHelpAnswered) {
  const CommandLine logs{.name = "logs",
                         .help = "usage: fixdesk logs DEVICE PATH\n",
                         .options = {},
                         .minNames = 2,
                         .maxNames = 2,
                         .namesLabel = "a DEVICE and a PATH"};
  const struct {
    Args args;
    int exit;  // -1: parsed
  } cases[] = {
      {{"SN-1", "/tmp/x"}, -1},
      {{"SN-1"}, kExitUsage},
      {{"SN-1", "/tmp/x", "more"}, kExitUsage},
      {{"SN-1", ""}, kExitUsage},
      {{"", "/tmp/x"}, kExitUsage},
      {{"--help"}, kExitSucceeded},
      {{"SN-1", "--help"}, kExitSucceeded},
      {{"--branch", "x"}, kExitUsage},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto parsed = parseCommandLine(logs, c.args);
    const auto out = testing::internal::GetCapturedStdout();
    const auto err = testing::internal::GetCapturedStderr();
    // error() may be read only when parsing failed, hence the -1 for success, which is no exit
    // status.
    EXPECT_EQ(parsed ? -1 : parsed.error(), c.exit) << c.args.size();
    EXPECT_EQ(out, c.exit == kExitSucceeded ? logs.help : "");
    EXPECT_EQ(err.empty(), c.exit != kExitUsage) << err;
  }
}

}  // namespace
}  // namespace fixdesk::cli
