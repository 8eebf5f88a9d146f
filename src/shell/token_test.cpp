/*
 * Table tests of readTokenFile and checkToken: each row pairs an input with the result expected,
 * and the file rows go through a real file in the test's temporary directory.
 */
#include "shell/token.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

namespace fixdesk::shell {
namespace {

TEST(TokenFile, OneLineIsTheToken) {
  const auto dir = std::filesystem::path(::testing::TempDir());
  const struct {
    std::string content;
    std::string tokenOrError;
  } cases[] = {
      {"abc\n", "abc"},
      {"abc\r\n", "abc"},
      {"abc", "abc"},
      {"a b$c'\n", "a b$c'"},
      {"", "the token file {} is empty"},
      {"\n", "the token file {} is empty"},
      {"abc\ndef\n", "the token file {} holds more than one line"},
  };
  for (const auto& c : cases) {
    const auto path = dir / "fixdesk-token";
    // The temporary stream closes at the end of this statement, so the content is written out
    // before readTokenFile opens the path; trunc clears the previous row's content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    auto token = readTokenFile(path);
    // The path replaces {} in the error rows. A row without braces, such as "abc", comes out
    // unchanged; a token holding a brace would need it doubled.
    const std::string expected = fmt::format(fmt::runtime(c.tokenOrError), path.string());
    EXPECT_EQ(token ? *token : token.error().message(), expected) << c.content;
  }
  auto missing = readTokenFile(dir / "no-such-token-file");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cannot read the token file " + (dir / "no-such-token-file").string());
}

TEST(Token, OnlyWhatAPageCanSendInAHeaderIsTaken) {
  // An empty error means the token is taken. The bytes 0xc3 and 0xa4 lie above the printable
  // range, and a tab, 0x09, below it.
  const struct {
    std::string token;
    std::string error;
  } cases[] = {
      {"a b$c'", ""},
      {"0123456789abcdef", ""},
      {"", "the token must not be empty"},
      {"abc ", "the token must be printable ASCII, without spaces at its ends"},
      {" abc", "the token must be printable ASCII, without spaces at its ends"},
      {"p\xc3\xa4sswort", "the token must be printable ASCII, without spaces at its ends"},
      {"tab\tbed", "the token must be printable ASCII, without spaces at its ends"},
  };
  for (const auto& c : cases) {
    auto checked = checkToken(c.token);
    EXPECT_EQ(checked ? "" : checked.error().message(), c.error) << c.token;
  }
}

}  // namespace
}  // namespace fixdesk::shell
