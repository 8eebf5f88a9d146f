/*
 * Table-driven tests for bounded parsing, decoding into a struct, the UTF-8 helpers and the
 * one-line JSON output. The tables put results and error texts side by side, so a change in a
 * message or in a byte offset fails here too.
 */
#include "base/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace fixdesk::base {
namespace {

// Offsets count from 0: in the trailing-text case the x is the tenth character, hence 9. Input
// that is cut short reports its own length, 6 for the six characters given. The lone surrogate is
// noticed at the closing quote, offset 8, where a second escape had to follow.
TEST(ParseJson, ValuesAndErrors) {
  const struct {
    const char* name;
    std::string text;
    JsonLimits limits;
    std::string result;  // the value dumped, or the error text
  } cases[] = {
      {"object", R"({"a": [1, true, null]})", {}, R"({"a":[1,true,null]})"},
      {"trailing text refused", R"({"a": 1} x)", {}, "invalid JSON at byte 9"},
      {"trailing text ignored on request", "{\"a\": 1}\n200\n", {.firstValueOnly = true}, R"({"a":1})"},
      {"empty", "", {}, "invalid JSON at byte 0"},
      {"cut short", R"(["a", )", {}, "invalid JSON at byte 6"},
      {"invalid UTF-8 in a text", "[\"a\xff\"]", {}, "invalid JSON at byte 3"},
      {"lone surrogate escape", R"(["\ud800"])", {}, "invalid JSON at byte 8"},
      {"as deep as allowed", "[[[1]]]", {.maxDepth = 3}, "[[[1]]]"},
      {"one level deeper", "[[[[1]]]]", {.maxDepth = 3}, "JSON nested deeper than 3 levels"},
      {"objects count too", R"({"a":{"b":{"c":{}}}})", {.maxDepth = 3}, "JSON nested deeper than 3 levels"},
      {"a million brackets", std::string(1'000'000, '['), {}, "JSON nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parseJson(c.text, c.limits);
    // One comparison serves both outcomes, since result holds either the dump or the message.
    EXPECT_EQ(r ? r->dump() : r.error().message(), c.result);
  }
}

struct Pair {
  int a = 0;
  int b = 0;
};
// The library finds this by argument-dependent lookup when decodeJson calls get_to. It sets a
// before it reads b, and the case with a wrong b relies on that order: a is already 1 when b
// throws.
void from_json(const Json& j, Pair& p) {
  p.a = j.at("a").get<int>();
  p.b = j.at("b").get<int>();
}

TEST(DecodeJson, InPlaceBoundedAndNullAsNothing) {
  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty when it decodes
    Pair want;
  } cases[] = {
      {"both", R"({"a":1,"b":2})", "", {1, 2}},
      {"null is nothing", "null", "", {7, 7}},
      {"what came before a failure stays", R"({"a":1,"b":"x"})",
       "[json.exception.type_error.302] type must be number, but is string", {1, 7}},
      {"not JSON", "<html>", "invalid JSON at byte 0", {7, 7}},
      {"nested without end", std::string(1'000'000, '['), "JSON nested deeper than 64 levels", {7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 7 shows which fields were left alone: null and parse errors must keep both,
    // while a failure at b keeps only b.
    Pair got{7, 7};
    auto r = decodeJson(c.text, got);
    EXPECT_EQ(r ? "" : r.error().message(), c.error);
    EXPECT_EQ(got.a, c.want.a);
    EXPECT_EQ(got.b, c.want.b);
  }
}

// The expected offset is where the bad sequence starts, not the byte that spoils it: in e2 28 a1
// the second byte is wrong, yet the answer is 0.
TEST(FirstInvalidUtf8, WellFormedAndNot) {
  const struct {
    const char* name;
    std::string text;
    std::optional<std::size_t> at;
  } cases[] = {
      {"ascii", "plain", std::nullopt},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", std::nullopt},
      {"lone continuation byte", "ab\x80", 2},
      {"overlong two-byte form", "\xc0\xaf", 0},
      {"overlong three-byte form", "x\xe0\x80\xaf", 1},
      {"surrogate", "\xed\xa0\x80", 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"cut short", "ok\xe2\x80", 2},
      {"bad later byte", "\xe2\x28\xa1", 0},
      {"never a lead byte", "\xff", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstInvalidUtf8(c.text), c.at);
  }
}

// In the cut-off sequence e2 80 the lead byte is replaced first. The 80 is then a lone
// continuation byte and gets a replacement of its own, so two appear.
TEST(WithValidUtf8, ReplacesEachByteThatIsNotWellFormed) {
  const std::string replaced = "\xEF\xBF\xBD";
  EXPECT_EQ(withValidUtf8("caf\xc3\xa9 \xe2\x80\x94"), "caf\xc3\xa9 \xe2\x80\x94");
  EXPECT_EQ(withValidUtf8("device returned 500: \xff\xfe"), "device returned 500: " + replaced + replaced);
  EXPECT_EQ(withValidUtf8("ok\xe2\x80"), "ok" + replaced + replaced);
  // The explicit length keeps the text after the NUL, which is valid UTF-8 and must pass
  // unchanged.
  EXPECT_EQ(withValidUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// An appliance's text may hold any bytes; what the program prints or sends is JSON all the same.
TEST(JsonText, OneLineWithBytesThatAreNotUtf8Replaced) {
  const struct {
    Json value;
    bool asciiOnly;
    std::string text;
  } cases[] = {
      {Json{{"reason", "bad \xff\xfe end"}}, false, "{\"reason\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\"}"},
      {Json("caf\xC3\xA9"), false, "\"caf\xC3\xA9\""},
      {Json("caf\xC3\xA9 \xC3"), true, "\"caf\\u00e9 \\ufffd\""},
      {Json::array({1, "two"}), false, "[1,\"two\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonText(c.value, c.asciiOnly), c.text);
}

}  // namespace
}  // namespace fixdesk::base
