#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "curlssh/testing/stub_curl.h"
#include "vftool/client.h"

namespace fixdesk::vftool {
namespace {

// Records each command and answers with the next canned output.
class FakeConn : public ssh::Connector {
 public:
  std::string Addr() const override { return "fake"; }
  base::Result<void> Close() override { return {}; }
  ssh::CommandOutput Exec(const std::string& command) override {
    commands.push_back(command);
    // The command is recorded before this check, so a test that cares only about the command text
    // can leave the queue empty and ignore the resulting error.
    if (replies.empty()) return {"", base::Error("no reply queued")};
    auto reply = replies.front();
    replies.pop_front();
    return reply;
  }
  ssh::CommandOutput ExecSudo(const std::string& command) override {
    // ADD_FAILURE marks the test as failed but lets it run on, so an error still has to be
    // returned to the client.
    ADD_FAILURE() << "agent calls never use sudo: " << command;
    return {"", base::Error("sudo")};
  }
  ssh::CommandOutput ExecInput(const std::string& command, const std::string&) override {
    ADD_FAILURE() << "agent calls send no input: " << command;
    return {"", base::Error("input")};
  }

  std::vector<std::string> commands;
  std::deque<ssh::CommandOutput> replies;
};

// Reduces results with different value types to one type, so that calls returning a double,
// nothing or a LogsTask fit in the same table. Nullopt means the call succeeded.
template <typename T>
std::optional<base::Error> errorOf(const base::Result<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

ssh::CommandOutput said(std::string output) {
  return {std::move(output), std::nullopt};
}

// No replies are queued, so each call ends in an error that the lambdas discard; only the recorded
// command counts. The branch "it's" shows the quoting of a single quote: the quoted word is
// closed, an escaped quote is added and the word is reopened, giving it'\''s inside the outer
// quotes.
TEST(Agent, CommandsAreExact) {
  struct Case {
    std::function<void(Client&, FakeConn&)> call;
    std::string want;
  } cases[] = {
      {[](Client& c, FakeConn& conn) { (void)c.Version(conn); }, "curl -s http://localhost:12000/ping"},
      {[](Client& c, FakeConn& conn) { (void)c.Recover(conn, "master", true); },
       R"(curl -s -H "Content-Type: application/json" -X POST -d '{"factory_reset":true,"branch":"master"}' )"
       R"(http://localhost:12000/recover)"},
      {[](Client& c, FakeConn& conn) { (void)c.Recover(conn, "it's", false); },
       R"(curl -s -H "Content-Type: application/json" -X POST -d '{"factory_reset":false,"branch":"it'\''s"}' )"
       R"(http://localhost:12000/recover)"},
      {[](Client& c, FakeConn& conn) { (void)c.CreateLogsTask(conn); },
       "curl -s -X POST http://localhost:12000/system/logs/create"},
      {[](Client& c, FakeConn& conn) { (void)c.LogsTaskResult(conn, "abc-1"); },
       "curl -s -G --data-urlencode 'task_id=abc-1' http://localhost:12000/system/logs/result"},
  };
  Client client;
  for (const auto& c : cases) {
    FakeConn conn;
    c.call(client, conn);
    // Comparing the whole vector also proves that the call ran exactly one command.
    EXPECT_EQ(conn.commands, std::vector<std::string>{c.want});
  }
}

// An object without a version counts as 0, while a version given as text, an array or a plain
// error page is refused. Error messages quote the reply with its outer whitespace trimmed.
TEST(Agent, VersionReplies) {
  struct Case {
    std::string output;
    base::Result<double> want;
  } cases[] = {
      {R"({"version": 3})", 3.0},
      {"{\"version\":1.5,\"build\":\"x\"}\n", 1.5},
      {"{}", 0.0},
      {"  404 page not found\n", base::fail("unparseable version response: 404 page not found")},
      {R"({"version":"3"})", base::fail(R"(unparseable version response: {"version":"3"})")},
      {"[3]", base::fail("unparseable version response: [3]")},
  };
  Client client;
  for (const auto& c : cases) {
    FakeConn conn;
    conn.replies.push_back(said(c.output));
    auto got = client.Version(conn);
    // Both sides must agree before either is opened: the branches below read the value or the
    // error of got and want alike, and reading the one that is absent would be invalid.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.output;
    if (got)
      EXPECT_EQ(*got, *c.want);
    else
      EXPECT_EQ(got.error().message(), c.want.error().message());
  }
}

// Whitespace around the echo is trimmed, so a trailing newline is accepted. Inside the body the
// match is by text and not by JSON meaning: the same object with a space after each colon is
// refused, and so is an empty reply.
TEST(Agent, RecoverAcceptsOnlyItsBodyEchoed) {
  const std::string body = R"({"factory_reset":true,"branch":"master"})";
  struct Case {
    std::string output;
    std::string wantErr;  // empty: accepted
  } cases[] = {
      {body, ""},
      {body + "\n", ""},
      {"\r\n " + body + " \n", ""},
      {R"({"error":"recovery already running"})"
       "\n",
       R"(unexpected recovery response: {"error":"recovery already running"})"},
      {R"({"factory_reset": true, "branch": "master"})",
       R"(unexpected recovery response: {"factory_reset": true, "branch": "master"})"},
      {"", "unexpected recovery response: "},
  };
  Client client;
  for (const auto& c : cases) {
    FakeConn conn;
    conn.replies.push_back(said(c.output));
    auto got = client.Recover(conn, "master", true);
    // The streamed message in the success branch is evaluated only when the expectation fails, so
    // error() is not called on a result that holds no error.
    if (c.wantErr.empty())
      EXPECT_TRUE(got) << got.error().message();
    else
      EXPECT_EQ(got ? "" : got.error().message(), c.wantErr);
  }
}

// Fields absent from a reply stay empty, as the file names do in the PENDING case, and the unknown
// key "n" is ignored. A task_id of the wrong type is refused with the whole reply in the message.
TEST(Agent, LogsReplies) {
  struct Case {
    std::string output;
    base::Result<LogsTask> want;
  } cases[] = {
      {R"({"task_id":"t1","status":"PENDING"})", LogsTask{"t1", "PENDING", "", ""}},
      {R"({"task_id":"t1","status":"SUCCESS","file_name":"l.tgz","absolute_file_name":"/var/l.tgz","n":1})"
       "\n",
       LogsTask{"t1", "SUCCESS", "l.tgz", "/var/l.tgz"}},
      {"Not Found\n", base::fail("unexpected logs response: Not Found")},
      {R"({"task_id":7})", base::fail(R"(unexpected logs response: {"task_id":7})")},
  };
  Client client;
  for (const auto& c : cases) {
    // Creating a task and asking for its result share one decoder, so every reply is put through
    // both calls and must give the same outcome.
    for (bool create : {true, false}) {
      FakeConn conn;
      conn.replies.push_back(said(c.output));
      auto got = create ? client.CreateLogsTask(conn) : client.LogsTaskResult(conn, "t1");
      ASSERT_EQ(got.has_value(), c.want.has_value()) << c.output;
      if (got)
        EXPECT_EQ(*got, *c.want);
      else
        EXPECT_EQ(got.error().message(), c.want.error().message());
    }
  }
}

// The reply carries output as well as an error. The error must win and come back as the same
// error, without the curl text or any prefix added to it.
TEST(Agent, ExecErrorsComeBackUnchanged) {
  const base::Error failed("Process exited with status 7");
  std::function<std::optional<base::Error>(Client&, FakeConn&)> calls[] = {
      [](Client& c, FakeConn& conn) { return errorOf(c.Version(conn)); },
      [](Client& c, FakeConn& conn) { return errorOf(c.Recover(conn, "master", false)); },
      [](Client& c, FakeConn& conn) { return errorOf(c.CreateLogsTask(conn)); },
      [](Client& c, FakeConn& conn) { return errorOf(c.LogsTaskResult(conn, "t")); },
  };
  Client client;
  for (auto& call : calls) {
    FakeConn conn;
    conn.replies.push_back({"curl: (7) Failed to connect", failed});
    auto got = call(client, conn);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->sameAs(failed)) << got->message();
  }
}

using curlssh::testing::kHostileValues;

// The eight arguments are six fixed ones, the body and the URL. A branch that broke out of its
// quotes would change that count or the arguments around the body.
TEST(Agent, HostileBranchIsOneShellWordAndReachesTheBodyUnchanged) {
  Client client;
  curlssh::testing::StubCurlConn conn;
  for (const auto& branch : kHostileValues) {
    (void)client.Recover(conn, branch, true);
    ASSERT_FALSE(conn.runs.empty()) << branch;
    // The connector is shared by all the values and its list of runs grows, so the last entry
    // belongs to the current branch.
    const auto args = conn.runs.back().args;
    ASSERT_EQ(args.size(), 8u) << branch;
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
              (std::vector<std::string>{"-s", "-H", "Content-Type: application/json", "-X", "POST", "-d"}));
    // Comparing parsed JSON shows that the branch survived both the JSON quoting and the shell
    // quoting.
    EXPECT_EQ(base::Json::parse(args[6]), (base::Json{{"factory_reset", true}, {"branch", branch}})) << branch;
    EXPECT_EQ(args[7], "http://localhost:12000/recover");
    // The body as curl received it is the one the client would accept back, byte for byte.
    FakeConn echo;
    // Recover builds its body afresh here, so acceptance means that the text which passed through
    // the shell equals the text it compares with.
    echo.replies.push_back(said(args[6] + "\n"));
    EXPECT_TRUE(client.Recover(echo, branch, true)) << branch;
  }
}

// The arguments are checked as curl receives them, before it URL-encodes the part after
// "task_id=". The raw id must therefore appear unaltered within a single argument.
TEST(Agent, HostileTaskIDIsOneShellWord) {
  Client client;
  curlssh::testing::StubCurlConn conn;
  for (const auto& id : kHostileValues) {
    (void)client.LogsTaskResult(conn, id);
    ASSERT_FALSE(conn.runs.empty()) << id;
    EXPECT_EQ(conn.runs.back().args, (std::vector<std::string>{"-s", "-G", "--data-urlencode", "task_id=" + id,
                                                               "http://localhost:12000/system/logs/result"}))
        << id;
  }
}

}  // namespace
}  // namespace fixdesk::vftool
