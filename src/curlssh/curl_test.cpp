/*
 * Pins down how curl commands for a device are written and how the text that comes back is read.
 * Table tests fix the splitting of output, the wording of device errors, the command strings and
 * the escaping of path segments. Two later tests go through a connection: one returns a canned
 * failure, the other runs a stub curl in a real shell and compares the recorded arguments and
 * input. The last one feeds mutated output to the splitter and hands accepted replies on to the
 * error and decoding functions.
 */
#include "curlssh/curl.h"

#include <gtest/gtest.h>

#include <map>

#include "base/fuzz_test_util.h"
#include "base/json.h"
#include "curlssh/testing/stub_curl.h"

namespace fixdesk::curlssh {
namespace {

// The status is the last line left once trailing whitespace is ignored, and the newline before it
// belongs to neither part. So the fourth case gives 500 and keeps the newline inside its body,
// while a bare "404" is a status with an empty body.
TEST(Curl, SplitOutput) {
  struct Case {
    std::string output;
    std::string body;
    int status;
  } cases[] = {
      {"{\"a\":1}\n200", "{\"a\":1}", 200},
      {"404", "", 404},
      {"{\"a\":1}\n200\r\n", "{\"a\":1}", 200},
      {"line one\nline two\n 500 \n\n", "line one\nline two", 500},
      {"\n204", "", 204},
  };
  for (const auto& c : cases) {
    auto got = splitCurlOutput(c.output);
    ASSERT_TRUE(got) << c.output << ": " << got.error().message();
    EXPECT_EQ(got->body, c.body) << c.output;
    EXPECT_EQ(got->status, c.status) << c.output;
  }
}

// A last line that is not wholly a number, such as 20x or a lone minus sign, is refused. The
// message quotes the output trimmed at both ends, so "  body\n\r\n" is reported as "body".
TEST(Curl, SplitRejectsOutputWithoutStatus) {
  std::pair<std::string, std::string> cases[] = {
      {"<html><body>Bad Gateway</body></html>\n", "unexpected device response: <html><body>Bad Gateway</body></html>"},
      {"", "unexpected device response: "},
      {"body\n20x", "unexpected device response: body\n20x"},
      {"body\n-", "unexpected device response: body\n-"},
      {"  body\n\r\n", "unexpected device response: body"},
  };
  for (const auto& [output, want] : cases) {
    auto got = splitCurlOutput(output);
    ASSERT_FALSE(got) << output;
    EXPECT_EQ(got.error().message(), want);
  }
}

// The text comes from a non-empty string under message, then one under error, then the trimmed
// body behind the status. A 7 under message is no string, so "bad mask" wins. The fallback counts
// only for a blank body, and 599, which has no phrase, ends as "request failed".
TEST(Curl, DeviceError) {
  struct Case {
    int status;
    std::string body;
    EmptyBody fallback;
    std::string want;
  } cases[] = {
      {400, R"({"message":"Invalid address.","error":"bad"})", EmptyBody::requestFailed, "Invalid address."},
      {400, R"({"message":"","error":"bad mask"})", EmptyBody::requestFailed, "bad mask"},
      {400, R"({"message":7,"error":"bad mask"})", EmptyBody::requestFailed, "bad mask"},
      {400, R"({"other":"x"})", EmptyBody::requestFailed, R"(device returned 400: {"other":"x"})"},
      {400, " plain text \n", EmptyBody::requestFailed, "device returned 400: plain text"},
      {500, "", EmptyBody::requestFailed, "device returned 500: request failed"},
      {503, " \n", EmptyBody::reasonPhrase, "device returned 503: Service Unavailable"},
      {431, "", EmptyBody::reasonPhrase, "device returned 431: Request Header Fields Too Large"},
      {404, R"({"error":"no such session"})", EmptyBody::reasonPhrase, "no such session"},
      {599, "", EmptyBody::reasonPhrase, "device returned 599: request failed"},
      {503, "down", EmptyBody::reasonPhrase, "device returned 503: down"},
      {400, R"(["message"])", EmptyBody::requestFailed, R"(device returned 400: ["message"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(deviceError(c.status, c.body, c.fallback).message(), c.want) << c.body;
}

// A timeout of 0 leaves out -m altogether, as the third command shows. The \n in these raw strings
// is a backslash and an n, which curl itself turns into the newline ahead of the status.
TEST(Curl, CommandForms) {
  EXPECT_EQ(getCommand("http://127.0.0.1:12720/network/status", 10),
            R"(curl -s -m 10 -w '\n%{http_code}' 'http://127.0.0.1:12720/network/status')");
  EXPECT_EQ(sendCommand("POST", "http://127.0.0.1:12720/network/wifi/connect", 40),
            R"(curl -s -m 40 -w '\n%{http_code}' -H 'Content-Type: application/json' -X POST )"
            R"('http://127.0.0.1:12720/network/wifi/connect' -d @-)");
  EXPECT_EQ(sendCommand("POST", "http://127.0.0.1:12200/remote-support/revoke", 0),
            R"(curl -s -w '\n%{http_code}' -H 'Content-Type: application/json' -X POST )"
            R"('http://127.0.0.1:12200/remote-support/revoke' -d @-)");
}

// Escaping works on bytes, so the two-byte é becomes %C3%A9. Brackets and braces are escaped as
// well, since curl would otherwise expand them as URL patterns.
TEST(Curl, PathSegment) {
  std::pair<std::string, std::string> cases[] = {
      {"wlan0", "wlan0"},
      {"a-b.c_d~e", "a-b.c_d~e"},
      {"it's", "it%27s"},
      {"a b/c?d#e", "a%20b%2Fc%3Fd%23e"},
      {"[1-2]{x}", "%5B1-2%5D%7Bx%7D"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(pathSegment(in), want) << in;
}

TEST(Curl, ExecFailureIsWrapped) {
  // Overriding ExecInput is enough for both calls, because the stub's Exec forwards to it.
  class Failing : public testing::StubCurlConn {
   public:
    ssh::CommandOutput ExecInput(const std::string&, const std::string&) override {
      return {"curl: (7) Failed to connect", base::Error("Process exited with status 7")};
    }
  } conn;
  for (bool post : {false, true}) {
    auto got = post ? send(conn, "POST", "http://x/y", "{}", 1) : get(conn, "http://x/y", 1);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "device request failed: Process exited with status 7");
    ASSERT_NE(got.error().inner(), nullptr);
  }
}

// Each value travels twice: percent-encoded in the URL argument and as JSON on standard input. The
// s3cret prefix gives the search of the command text a fixed mark to look for.
TEST(Curl, HostileValuesReachCurlUnchanged) {
  testing::StubCurlConn conn;
  conn.setReply("{\"ok\":true}\n200\n");
  for (const auto& value : testing::kHostileValues) {
    const std::string url = "http://127.0.0.1:12720/network/wifi/" + pathSegment(value);
    const std::string body = base::Json{{"password", "s3cret" + value}}.dump();
    auto got = send(conn, "POST", url, body, 15);
    ASSERT_TRUE(got) << value << ": " << got.error().message();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "{\"ok\":true}");
    ASSERT_FALSE(conn.runs.empty());
    const auto& run = conn.runs.back();
    EXPECT_EQ(run.args, (std::vector<std::string>{"-s", "-m", "15", "-w", "\\n%{http_code}", "-H",
                                                  "Content-Type: application/json", "-X", "POST", url, "-d", "@-"}))
        << value;
    EXPECT_EQ(run.input, body) << value;
    EXPECT_EQ(base::Json::parse(run.input)["password"], "s3cret" + value);
    // The body never stands on the command line.
    EXPECT_EQ(conn.commands.back().find("s3cret"), std::string::npos) << value;

    ASSERT_TRUE(get(conn, url, 10));
    EXPECT_EQ(conn.runs.back().args, (std::vector<std::string>{"-s", "-m", "10", "-w", "\\n%{http_code}", url}));
  }
}

// What curl prints on an appliance, mutated: a reply splits into a body that the output begins with and
// a status that ends it, or is refused; the refused reply's message and the decoders never fail otherwise.
TEST(Curl, SurvivesMutatedOutput) {
  const auto seeds = base::testing::readCorpus(FIXDESK_CURL_CORPUS);
  ASSERT_GE(seeds.size(), 5u);
  // Signs, a number too large for a 32-bit int, half-open JSON, forty nested brackets and a byte
  // that is invalid in UTF-8 strain the number parsing and the JSON decoding.
  const std::vector<std::string> tokens = {
      "\n",  "\r\n", " ", "200", "-1", "+2", "99999999999", "{\"message\":", "{\"error\":\"x\"}", std::string(40, '['),
      "\xff"};
  const auto check = [](const std::string& output) {
    auto reply = splitCurlOutput(output);
    if (!reply) {
      EXPECT_TRUE(reply.error().message().starts_with("unexpected device response: "));
      return;
    }
    // The body has to be a prefix because splitting may cut only from the end.
    EXPECT_TRUE(output.starts_with(reply->body)) << base::testing::hexOf(output);
    EXPECT_LE(reply->body.size(), output.size());
    for (auto fallback : {EmptyBody::requestFailed, EmptyBody::reasonPhrase})
      EXPECT_FALSE(deviceError(reply->status, reply->body, fallback).message().empty());
    (void)decodeAccepted<base::Json>(*reply);
    (void)decodeAccepted<std::map<std::string, std::vector<std::string>>>(*reply);
  };
  const auto run = base::testing::fuzz(seeds, tokens, {}, check);
  EXPECT_GT(run.rounds, seeds.size());
}

}  // namespace
}  // namespace fixdesk::curlssh
