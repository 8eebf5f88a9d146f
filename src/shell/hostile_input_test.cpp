// Every bound operation through browser mode's HTTP door, with what a broken or hostile page could
// send. The app's collaborators are doubles: nothing here dials, resolves or scans.
#include <httplib.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <regex>

#include "app/fakes_test_util.h"
#include "app/service_fakes_test_util.h"
#include "bridge/operations.h"
#include "shell/browser_mode.h"

namespace fixdesk::shell {
namespace {

using base::Json;
using namespace std::chrono_literals;

const std::string kHostileToken = "hostile-input-token";
// As JSON texts, made once: a text just over the bound, and one of 10 MB.
const std::string kOverBound = '"' + std::string(bridge::kMaxText + 1, 'x') + '"';
const std::string kHugeJson = '"' + std::string(10 * 1024 * 1024, 'x') + '"';
constexpr auto kPatience = 10s;  // far above any answer; a call that takes this long hangs

template <typename T>
base::Result<T> notHere() {
  return base::fail("not part of this test");
}

// A known device, connected through a fake, so that arguments reach the device services' doubles.
std::unique_ptr<app::App> appOfDoubles() {
  auto a = app::NewApp([] { return base::Result<platform::Settings>(platform::Settings{"u", "not a digest"}); });
  a->scanner = std::make_shared<app::testing::FakeScanner>();
  a->dial = [](const std::string&) { return notHere<std::shared_ptr<ssh::Connector>>(); };
  a->checkHostKey = [](const std::string&) {
    return base::Result<std::optional<ssh::HostKeyChange>>(std::optional<ssh::HostKeyChange>());
  };
  a->forgetHostKeys = [](const std::vector<std::string>&) { return base::Result<void>(); };
  a->resolve = [](const std::string&) { return notHere<std::vector<std::string>>(); };
  a->readStatus = [](const std::string&) {
    return notHere<std::pair<vftool::RecoveryStatus, vftool::HealthCheckStatus>>();
  };
  a->reachable = [](const std::string&) { return false; };
  a->readVersion = [](const std::string&) { return notHere<double>(); };
  a->logsCreate = [](ssh::Connector&) { return notHere<vftool::LogsTask>(); };
  a->logsResult = [](ssh::Connector&, const std::string&) { return notHere<vftool::LogsTask>(); };
  auto liveSession = [](const std::string&) -> base::Result<std::shared_ptr<ssh::LiveSession>> {
    return std::make_shared<app::testing::FakeLiveSession>();
  };
  a->openShell = liveSession;
  a->openLogs = liveSession;
  a->rsRequest = [](ssh::Connector&, const remotesupport::RequestParams&) {
    return notHere<remotesupport::RequestResult>();
  };
  a->rsRevoke = [](ssh::Connector&, const std::string&, const std::string&) { return notHere<void>(); };
  a->rsDelete = [](ssh::Connector&, const std::string&, const std::string&, const std::string&) {
    return notHere<void>();
  };
  a->rsStatus = [](const std::string&) { return notHere<remotesupport::Status>(); };
  a->rsHistory = [](const std::string&, std::int64_t) { return notHere<std::vector<remotesupport::HistoryRecord>>(); };
  a->ncStatus = [](ssh::Connector&) { return notHere<std::vector<netconfig::NetworkInterface>>(); };
  a->ncSetEthernet = [](ssh::Connector&, const netconfig::EthernetConfig&) { return notHere<void>(); };
  // As a device's reply quoted in an error may be.
  a->ncWifiScan = [](ssh::Connector&, const std::string&) -> base::Result<std::vector<netconfig::WifiNetwork>> {
    return base::fail("unparseable response: \xff\xfe");
  };
  a->ncWifiStatus = [](ssh::Connector&, const std::string&) { return notHere<netconfig::WifiStatus>(); };
  a->ncWifiConnect = [](ssh::Connector&, const netconfig::WifiConnectRequest&) {
    return notHere<netconfig::WifiConnectResult>();
  };
  a->ncWifiDisconnect = [](ssh::Connector&, const std::string&) { return notHere<void>(); };
  a->timing = app::opTiming{.poll = 5ms, .grace = 5ms, .missBudget = 1, .returnWait = 20ms, .returnProbe = 5ms};
  a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {"127.0.0.1"}});
  a->connections["SN1"] = std::make_shared<app::testing::FakeConn>("127.0.0.1:22");
  return a;
}

// A well-formed argument of each kind, and one of the wrong type.
Json goodOf(const std::string& kind) {
  if (kind == "integer") return 1;
  if (kind == "boolean") return false;
  if (kind == "list of texts") return Json::array({"SN1"});
  if (kind == "object") return Json::object();
  if (kind == "long text") return "aGk=";
  return "SN1";
}

Json wrongOf(const std::string& kind) {
  if (kind == "integer") return "1";
  if (kind == "boolean") return "false";
  if (kind == "list of texts") return "SN1";
  if (kind == "object") return Json::array({1});
  return 1;
}

std::string wrongTypeText(const std::string& kind) {
  if (kind == "integer") return "must be a whole number";
  if (kind == "boolean") return "must be true or false";
  if (kind == "list of texts") return "must be a list of texts";
  if (kind == "object") return "must be an object";
  return "must be a text";
}

// An argument array as text with one element given as raw text.
std::string withRaw(const std::vector<Json>& args, std::size_t at, const std::string& raw) {
  std::string body = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) body += ",";
    body += i == at ? raw : args[i].dump();
  }
  return body + "]";
}

std::string arrayText(const std::vector<Json>& args) {
  return withRaw(args, args.size(), "");
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    saveDir = std::filesystem::temp_directory_path() / fmt::format("hostile-input-{}", ::getpid());
    std::filesystem::create_directories(saveDir);
    // The settings calls save: into a folder of the test's own, and never into a desktop secret store.
    app->configDir = saveDir / "config";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (saveDir / "no-bus").string()).c_str(), 1);
    auto url = browser.start({.listen = "127.0.0.1:0", .token = kHostileToken, .saveDir = saveDir});
    ASSERT_TRUE(url) << url.error().message();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*url, m, std::regex(R"(:(\d+)/)")));
    port = std::stoi(m[1]);
  }
  void TearDown() override {
    browser.stop();
    std::filesystem::remove_all(saveDir);
  }

  struct Answer {
    int status = 0;
    std::string error;  // the "error" member, when there is one
  };

  Answer post(const std::string& op, const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0);
    client.set_write_timeout(std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0);
    const auto started = std::chrono::steady_clock::now();
    auto res =
        client.Post(("/api/call/" + op).c_str(), {{"Authorization", "Bearer " + kHostileToken}}, body, "application/json");
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPatience) << op;
    if (!res) {
      ADD_FAILURE() << op << ": no answer (" << httplib::to_string(res.error()) << ")";
      return {};
    }
    Answer a{.status = res->status, .error = ""};
    auto j = Json::parse(res->body, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_string()) a.error = j["error"];
    return a;
  }

  // A refusal of the call itself, with its text.
  void expectRefused(const std::string& op, const std::string& body, const std::string& text, const std::string& what) {
    SCOPED_TRACE(op + ": " + what);
    auto a = post(op, body);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.error, text);
  }

  std::unique_ptr<app::App> app = appOfDoubles();
  bridge::Dispatcher calls = bridge::operationsOf(*app);
  BrowserMode browser{*app, calls};
  std::filesystem::path saveDir;
  int port = 0;
};

TEST_F(HostileInput, EveryOperationRefusesWhatItCannotTakeAndSurvivesTheRest) {
  const auto names = calls.names();
  ASSERT_GE(names.size(), 35u);  // the page's, and any the table adds
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  for (const auto& op : names) {
    const auto& kinds = *calls.argumentKinds(op);
    std::vector<Json> good;
    for (const auto& kind : kinds) good.push_back(goodOf(kind));
    const std::size_t n = kinds.size();
    auto prefix = [&](const std::string& text) { return op + ": " + text; };

    // Well-formed arguments: an answer of the operation (an empty record may lack a member it needs).
    {
      SCOPED_TRACE(op + ": well-formed");
      const bool takesRecord = std::ranges::find(kinds, "object") != kinds.end();
      auto a = post(op, arrayText(good));
      EXPECT_TRUE(a.status == 200 || a.status == 422 || (takesRecord && a.status == 400)) << a.status << " " << a.error;
    }

    // Counts and shapes.
    auto more = good;
    more.push_back(1);
    expectRefused(op, arrayText(more), prefix(fmt::format("takes {} argument{}, got {}", n, n == 1 ? "" : "s", n + 1)),
                  "one too many");
    if (n > 0) {
      auto fewer = good;
      fewer.pop_back();
      expectRefused(op, arrayText(fewer),
                    prefix(fmt::format("takes {} argument{}, got {}", n, n == 1 ? "" : "s", n - 1)), "one too few");
    }
    expectRefused(op, R"({"args": []})", prefix("the arguments must be a JSON array"), "not an array");
    expectRefused(op, "", prefix("invalid JSON at byte 0"), "empty body");
    const std::string whole = arrayText(good);
    expectRefused(op, whole.substr(0, whole.size() - 1),
                  prefix(fmt::format("invalid JSON at byte {}", whole.size() - 1)), "cut short");
    expectRefused(op, deep, prefix("JSON nested deeper than 32 levels"), "deep body");

    for (std::size_t i = 0; i < n; ++i) {
      const std::string& kind = kinds[i];
      const std::string arg = fmt::format("argument {} ", i + 1);
      auto wrong = good;
      wrong[i] = wrongOf(kind);
      expectRefused(op, arrayText(wrong), prefix(arg + wrongTypeText(kind)), arg + "of the wrong type");
      expectRefused(op, withRaw(good, i, deep), prefix("JSON nested deeper than 32 levels"), arg + "deeply nested");

      const std::string badUtf8 = withRaw(good, i, "\"a\xff\"");
      expectRefused(op, badUtf8, prefix(fmt::format("invalid UTF-8 at byte {}", badUtf8.find('\xff'))),
                    arg + "not UTF-8");

      if (kind == "integer") {
        for (Json edge :
             {Json(std::numeric_limits<std::int64_t>::min()), Json(std::numeric_limits<std::int64_t>::max())}) {
          SCOPED_TRACE(op + ": " + arg + edge.dump());
          auto extreme = good;
          extreme[i] = edge;
          auto a = post(op, arrayText(extreme));
          EXPECT_TRUE(a.status == 200 || a.status == 422) << a.status << " " << a.error;
        }
      }

      const std::string over = withRaw(good, i, kOverBound);
      if (kind == "text") {
        expectRefused(op, over, prefix(arg + "is longer than 65536 bytes"), arg + "too long");
      } else if (kind == "long text") {
        // A log to save or a paste may be long: the operation takes it and answers.
        SCOPED_TRACE(op + ": " + arg + "long");
        auto a = post(op, over);
        EXPECT_TRUE(a.status == 200 || a.status == 422) << a.status << " " << a.error;
      } else if (kind == "list of texts") {
        expectRefused(op, withRaw(good, i, "[" + kOverBound + "]"), prefix(arg + "has an item longer than 65536 bytes"),
                      arg + "item too long");
      } else if (kind == "object") {
        expectRefused(op, withRaw(good, i, R"({"ssid":)" + kOverBound + "}"),
                      prefix(arg + "holds a text longer than 65536 bytes"), arg + "member too long");
      } else {
        expectRefused(op, over, prefix(arg + wrongTypeText(kind)), arg + "long text");
      }
    }
  }
}

// 10 MB in each kind of argument (a parse of 10 MB takes long under the sanitizers, so not in every
// argument of every operation: the table above puts a text just over the bound there).
TEST_F(HostileInput, TenMegabytesInEachKindOfArgument) {
  const struct {
    std::string op, body;
    int status;
    std::string error;
  } cases[] = {
      {"Connect", "[" + kHugeJson + "]", 400, "Connect: argument 1 is longer than 65536 bytes"},
      {"RefreshVersions", "[[" + kHugeJson + "]]", 400,
       "RefreshVersions: argument 1 has an item longer than 65536 bytes"},
      {"WifiConnect", R"(["SN1",{"ssid":)" + kHugeJson + "}]", 400,
       "WifiConnect: argument 2 holds a text longer than 65536 bytes"},
      {"ResizeTerminal", R"(["term-1",)" + kHugeJson + ",1]", 400, "ResizeTerminal: argument 2 must be a whole number"},
      {"StartRecover", R"(["SN1","master",)" + kHugeJson + "]", 400, "StartRecover: argument 3 must be true or false"},
      // A log to save may be this long: it is saved into the chosen folder.
      {"SaveLog", "[" + kHugeJson + "]", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    auto a = post(c.op, c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.error, c.error);
  }
  EXPECT_EQ(std::filesystem::file_size(saveDir / "device-log.txt"), 10u * 1024 * 1024);
}

TEST_F(HostileInput, TheDoorItselfRefusesClearly) {
  EXPECT_EQ(post("NoSuchOperation", "[]").error, R"(unknown operation "NoSuchOperation")");
  // A name that is not UTF-8 is quoted, escaped, in a reply that is still JSON.
  auto odd = post("%FF", "[]");
  EXPECT_EQ(odd.status, 400);
  EXPECT_EQ(odd.error, R"(unknown operation "\xff")");
  expectRefused("RefreshVersions", Json::array({Json(std::vector<std::string>(4097, "SN1"))}).dump(),
                "RefreshVersions: argument 1 has more than 4096 items", "a long list");
  // Over the size of the largest call: refused without reading it.
  EXPECT_EQ(post("SaveLog", "[\"" + std::string(65 * 1024 * 1024, 'x') + "\"]").status, 413);
  // The door still answers after all of it.
  auto list = post("ListDevices", "[]");
  EXPECT_EQ(list.status, 200);
}

// A failure whose text quotes what a device sent, not UTF-8, still reaches the page as JSON.
TEST_F(HostileInput, FailuresQuotingDeviceBytesStayJson) {
  auto a = post("WifiScan", R"(["SN1", "wlan0"])");
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.error, "unparseable response: \xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace fixdesk::shell
