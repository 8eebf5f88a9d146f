/*
 * Feeds a SudoPrompt pieces of output from both streams and compares the bytes it keeps and the
 * answers it gives with a table of cases; a second test checks the command line built by
 * sudoCommand().
 */
#include "ssh/sudo_prompt.h"

#include <gtest/gtest.h>

#include <vector>

namespace fixdesk::ssh {
namespace {

TEST(SudoPrompt, PromptsTakenOutAndAnswered) {
  struct Piece {
    const char* bytes;
    bool isStderr;
  };
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    const char* kept;
    std::vector<std::string> answers;
  } cases[] = {
      {"whole piece", {{"sudo_password", true}, {"0\n", false}}, "0\n", {"pw\n"}},
      {"split", {{"sudo_pas", true}, {"sword", true}, {"ok", false}}, "ok", {"pw\n"}},
      {"glued to other text", {{"xsudo_passwordy", true}}, "xy", {"pw\n"}},
      {"second prompt gets an empty line",
       {{"sudo_password", true}, {"Sorry, try again.\n", true}, {"sudo_password", true}},
       "Sorry, try again.\n",
       {"pw\n", "\n"}},
      {"stdout left alone", {{"sudo_password", false}}, "sudo_password", {}},
      {"partial match released at the end", {{"out sudo_pa", true}}, "out sudo_pa", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, because the count of prompts decides the answer and held bytes
    // would leak into the next case.
    SudoPrompt prompt("pw");
    std::string kept;
    std::vector<std::string> answers;
    for (const auto& p : c.pieces) {
      kept += prompt.filter(p.bytes, p.isStderr, [&](std::string a) { answers.push_back(std::move(a)); });
    }
    // Without this the last case would yield only "out ", since filter() still holds "sudo_pa".
    kept += prompt.rest();
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(answers, c.answers);
  }
}

TEST(SudoPrompt, CommandFollowsTheSudoWordsAsItStands) {
  EXPECT_EQ(sudoCommand("journalctl -f -n 200"), "sudo -p sudo_password -S journalctl -f -n 200");
}

}  // namespace
}  // namespace fixdesk::ssh
