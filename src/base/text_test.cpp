/*
 * Pins down the exact output of the text helpers with tables of inputs and expected strings.
 * Base64 is covered from three sides: known pairs run in both directions, malformed input with its
 * error offsets, and a round trip over random bytes.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <random>

namespace fixdesk::base {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Text, Quote) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f", R"("\x7f")"},
      {"grüß — ok", "\"grüß — ok\""},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"\xc3", R"("\xc3")"},
      {"\xc2\x85", R"("\u0085")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

// Covers each unit, a fraction in seconds and in microseconds, the zero minutes between hours and
// seconds, and a negative value, whose sign appears once in front.
TEST(Text, FormatDuration) {
  struct Case {
    Duration in;
    std::string out;
  } cases[] = {
      {seconds(60), "1m0s"},     {seconds(120), "2m0s"},       {seconds(300), "5m0s"},       {seconds(3), "3s"},
      {seconds(3605), "1h0m5s"}, {milliseconds(1500), "1.5s"}, {milliseconds(250), "250ms"}, {Duration(0), "0s"},
      {Duration(42), "42ns"},    {-seconds(61), "-1m1s"},      {Duration(1500), "1.5µs"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.in), c.out);
}

TEST(Text, FormatDecimal) {
  EXPECT_EQ(formatDecimal(2), "2");
  EXPECT_EQ(formatDecimal(1.75), "1.75");
  EXPECT_EQ(formatDecimal(0.25), "0.25");
  EXPECT_EQ(formatDecimal(0.1), "0.1");
  EXPECT_EQ(formatDecimal(-3.5), "-3.5");
  // Never an exponent, however large or small.
  EXPECT_EQ(formatDecimal(100000), "100000");
  EXPECT_EQ(formatDecimal(1e21), "1000000000000000000000");
  EXPECT_EQ(formatDecimal(0.0001), "0.0001");
  EXPECT_EQ(formatDecimal(1.5e-7), "0.00000015");
}

TEST(Text, ShellQuote) {
  EXPECT_EQ(shellQuote(""), "''");
  EXPECT_EQ(shellQuote("a b"), "'a b'");
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
  // Dollar signs, backticks and semicolons need no escape of their own inside single quotes.
  EXPECT_EQ(shellQuote("$(rm -rf /);`x`"), "'$(rm -rf /);`x`'");
}

TEST(Text, Base64KnownVectors) {
  // Inputs of one, two and three bytes reach both padded endings and the unpadded one; ff fe
  // reaches the last letter of the alphabet, '/'.
  std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain);
  }
}

TEST(Text, Base64RejectsMalformed) {
  // Includes short groups, padding too early or in mid-text, and the URL-safe letters '-' and '_',
  // which this alphabet lacks.
  for (std::string bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm=v", "-_8="}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(Text, Base64DecodeErrorsNameTheOffset) {
  // In "Zm9vZg=" the second group has three characters, so its start, 4, is reported. In
  // "Zg==Zg==" the offset is also 4, the first character after the padding.
  std::pair<std::string, std::size_t> cases[] = {
      {"Zg", 0}, {"Zm9vZg=", 4}, {"Z===", 1}, {"Zm9v!A==", 4}, {"Zg==Zg==", 4}, {"Zm=v", 3}, {"-_8=", 0},
  };
  for (const auto& [bad, at] : cases) {
    auto got = base64DecodeChecked(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().message(), "illegal base64 data at input byte " + std::to_string(at)) << bad;
  }
  EXPECT_EQ(base64DecodeChecked("Zm8=").value(), "fo");
}

// A sequence missing its last byte counts all the bytes present, up to 3 for a four-byte one.
// Continuation bytes without a lead byte count as 0, since no later chunk could complete them.
TEST(Text, Utf8IncompleteTail) {
  std::pair<std::string, std::size_t> cases[] = {
      {"", 0},         {"abc", 0},          {"caf\xc3", 1},       {"caf\xc3\xa9", 0},
      {"\xe2\x98", 2}, {"\xe2\x98\x95", 0}, {"x\xf0\x9f\x98", 3}, {"\xf0\x9f\x98\x80", 0},
      {"\x80\x80", 0},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(utf8IncompleteTail(in), want) << in;
}

TEST(Text, TrimSpace) {
  std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\r\n a b \v\f", "a b"},
      {"x", "x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(trimSpace(in), want) << in;
}

TEST(Text, Base64RoundTripsRandomBytes) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Lengths 0 to 199 take in the empty string and each remainder modulo 3, and so each form of
  // padding.
  for (int n = 0; n < 200; ++n) {
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
  }
}

}  // namespace
}  // namespace fixdesk::base
