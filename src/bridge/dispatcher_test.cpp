/*
 * Drives the dispatcher through a small table of sample operations and checks both answers and
 * errors. The error kind tells who is at fault: BadCall when the call is refused before the
 * operation runs, Failed when the operation returns an error or throws. The case tables compare
 * message texts, so rewording a message in the bridge means changing them too.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

namespace fixdesk::bridge {
namespace {

using base::Json;

struct Point {
  std::int64_t x = 0;
};
// The JSON library finds this by argument-dependent lookup, so it has to stay in Point's
// namespace. A missing or mistyped x throws here, which the handler reports as a bad call.
void from_json(const Json& j, Point& p) {
  p.x = j.at("x").get<std::int64_t>();
}

// The operations cover different result shapes: a Result without a value, a plain text, nothing at
// all, and a number taken from a record.
Dispatcher sample() {
  Dispatcher d;
  d.bind("StartRecover", std::function([](std::string key, std::string, bool) -> base::Result<> {
           if (std::string_view(key) == "gone") return base::fail("unknown device");
           return {};
         }));
  d.bind("ResizeTerminal", std::function([](std::string id, std::int64_t cols, std::int64_t rows) {
           return id + ":" + std::to_string(cols) + "x" + std::to_string(rows);
         }));
  d.bind("RefreshVersions", std::function([](std::vector<std::string> keys) { (void)keys; }));
  d.bind("Move", std::function([](Point p) { return p.x; }));
  return d;
}

TEST(Dispatcher, CallsWithResults) {
  auto d = sample();
  EXPECT_EQ(d.call("StartRecover", Json::parse(R"(["SN1", "master", true])")).value(), Json(nullptr));
  // A whole number may arrive as 40.0; it is read as the integer 40, hence no decimals in the
  // answer.
  EXPECT_EQ(d.call("ResizeTerminal", Json::parse(R"(["term-1", 120, 40.0])")).value(), "term-1:120x40");
  EXPECT_EQ(d.call("RefreshVersions", Json::parse(R"([["a", "b"]])")).value(), Json(nullptr));
  EXPECT_EQ(d.call("Move", Json::parse(R"([{"x": 5}])")).value(), 5);
}

TEST(Dispatcher, OperationErrorIsItsTextUnchanged) {
  // The key "gone" passes the argument checks and makes the operation itself fail, so no operation
  // name is put in front of the message.
  auto r = sample().call("StartRecover", Json::parse(R"(["gone", "master", false])"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CallError::Kind::Failed);
  EXPECT_EQ(r.error().text, "unknown device");
}

TEST(Dispatcher, BadCallsNameOperationAndProblem) {
  // The count is checked before the types, and arguments are numbered from 1. 18446744073709551615
  // is 2^64 - 1, which parses as unsigned and exceeds the signed 64-bit maximum. 1e300 has no
  // fraction, so it passes the whole-number test and is stopped by the range test.
  struct Case {
    std::string name, args, text;
  } cases[] = {
      {"Nope", "[]", R"(unknown operation "Nope")"},
      {"StartRecover", R"(["SN1", "master"])", "StartRecover: takes 3 arguments, got 2"},
      {"StartRecover", R"(["SN1", "master", true, 1])", "StartRecover: takes 3 arguments, got 4"},
      {"StartRecover", R"(["SN1", "master", "true"])", "StartRecover: argument 3 must be true or false"},
      {"StartRecover", R"([1, "master", true])", "StartRecover: argument 1 must be a text"},
      {"StartRecover", R"({"key": "SN1"})", "StartRecover: the arguments must be a JSON array"},
      {"ResizeTerminal", R"(["t", 1.5, 2])", "ResizeTerminal: argument 2 must be a whole number"},
      {"ResizeTerminal", R"(["t", "80", 2])", "ResizeTerminal: argument 2 must be a whole number"},
      {"ResizeTerminal", R"(["t", 80, 18446744073709551615])", "ResizeTerminal: argument 3 is out of range"},
      {"ResizeTerminal", R"(["t", 80, 1e300])", "ResizeTerminal: argument 3 is out of range"},
      {"RefreshVersions", R"([["a", 2]])", "RefreshVersions: argument 1 must be a list of texts"},
      {"Move", R"([[1]])", "Move: argument 1 must be an object"},
  };
  auto d = sample();
  for (const auto& c : cases) {
    auto r = d.call(c.name, Json::parse(c.args));
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().kind, CallError::Kind::BadCall);
    EXPECT_EQ(r.error().text, c.text);
  }
}

TEST(Dispatcher, OutsizedArgumentsAreBadCalls) {
  // One byte past the bound, since exactly kMaxText bytes are still accepted.
  const std::string longText(kMaxText + 1, 'x');
  Json deepRecord = Json::object();
  // Each turn wraps the previous object, giving a nesting far beyond the 32 levels that parsed
  // text may have.
  for (int i = 0; i < 100; ++i) deepRecord = Json{{"x", std::move(deepRecord)}};
  Json longKey = Json::object();
  longKey[longText] = 1;
  struct Case {
    std::string name;
    Json args;
    std::string text;
  } cases[] = {
      {"StartRecover", Json::array({longText, "master", true}), "StartRecover: argument 1 is longer than 65536 bytes"},
      {"RefreshVersions", Json::array({Json(std::vector<std::string>(kMaxItems + 1, "a"))}),
       "RefreshVersions: argument 1 has more than 4096 items"},
      {"RefreshVersions", Json::array({Json::array({"a", longText})}),
       "RefreshVersions: argument 1 has an item longer than 65536 bytes"},
      {"Move", Json::array({Json{{"x", 1}, {"note", longText}}}),
       "Move: argument 1 holds a text longer than 65536 bytes"},
      {"Move", Json::array({longKey}), "Move: argument 1 holds a key longer than 65536 bytes"},
  };
  auto d = sample();
  for (const auto& c : cases) {
    auto r = d.call(c.name, c.args);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text, c.text);
  }
  // Nesting is bounded where text is parsed; a value handed over already built is walked without
  // recursion, and its members that the record does not read are not looked at.
  auto deep = d.call("Move", Json::array({Json{{"x", 1}, {"extra", deepRecord}}}));
  ASSERT_TRUE(deep) << deep.error().text;
}

TEST(Dispatcher, ArgumentsAsTextMustBeUtf8AndBoundedJson) {
  auto d = sample();
  EXPECT_EQ(d.callText("ResizeTerminal", R"(["t", 80, 24])").value(), "t:80x24");
  struct Case {
    std::string name, args, text;
  } cases[] = {
      {"Nope", "[", R"(unknown operation "Nope")"},
      {"ResizeTerminal", "[\"t\xc3\", 80, 24]", "ResizeTerminal: invalid UTF-8 at byte 3"},
      {"ResizeTerminal", R"(["t", 80, 24)", "ResizeTerminal: invalid JSON at byte 12"},
      {"Move", "[" + std::string(40, '[') + std::string(41, ']'), "Move: JSON nested deeper than 32 levels"},
  };
  // Byte offsets count from 0: three bytes precede the broken UTF-8 sequence, and the unclosed
  // array ends after 12 bytes. The last case opens 41 arrays against a limit of 32. "Nope" is
  // refused by name before its broken JSON is looked at.
  for (const auto& c : cases) {
    auto r = d.callText(c.name, c.args);
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().kind, CallError::Kind::BadCall);
    EXPECT_EQ(r.error().text, c.text);
  }
}

TEST(Dispatcher, RecordWithMissingFieldIsABadCall) {
  auto r = sample().call("Move", Json::parse(R"([{"y": 1}])"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CallError::Kind::BadCall);
  // Only the start is compared, because the rest is the JSON library's own wording.
  EXPECT_TRUE(r.error().text.starts_with("Move: invalid argument: ")) << r.error().text;
}

TEST(Dispatcher, AnExceptionInsideAnOperationIsAFailureNotABadCall) {
  Dispatcher d;
  // This throws the same exception type as a record that does not fit, yet counts as Failed,
  // because reading the arguments and running the operation have separate try blocks.
  d.bind("Parse", std::function([](std::string text) { return Json::parse(text).at("x").get<int>(); }));
  d.bind("Throw", std::function([](std::int64_t) -> base::Result<> { throw std::runtime_error("boom"); }));
  // An int is not a std::exception, so this one reaches the catch-all branch.
  d.bind("ThrowOther", std::function([]() { throw 42; }));
  struct Case {
    std::string name, args, text;
  } cases[] = {
      {"Parse", R"(["{}"])", "Parse: internal error: "},
      {"Throw", "[1]", "Throw: internal error: boom"},
      {"ThrowOther", "[]", "ThrowOther: internal error: unknown exception"},
  };
  for (const auto& c : cases) {
    auto r = d.call(c.name, Json::parse(c.args));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, CallError::Kind::Failed) << c.name;
    EXPECT_TRUE(r.error().text.starts_with(c.text)) << r.error().text;
  }
}

}  // namespace
}  // namespace fixdesk::bridge
