// The application's device services against a simulated appliance of the test bed, through the
// same calls the page makes: log bundles, terminals, the journal, network settings and remote
// support. Start through `scripts/lan exec`. Appliance 1 is the one these tests change; each puts
// it back as it was (address and state), since the scans of other tests expect it at home.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "app/lan_fixture_test_util.h"
#include "base/text.h"
#include "curlssh/testing/stub_curl.h"
#include "netscan/child_process.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;
using base::Json;
using sim::testing::Bed;
using sim::testing::pollUntil;

constexpr int kServiced = 1;
constexpr const char* kAdmin = "velorinadmin";

// Browser mode's way of saving: into one folder under the name the core proposes; or the user
// cancels.
class FolderUi final : public platform::UiContext {
 public:
  explicit FolderUi(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void emitEvent(const std::string&, const std::vector<Json>&) override {}
  base::Result<std::string> saveFileDialog(const std::string& title, const std::string& defaultName) override {
    std::lock_guard lock(mu);
    asked.emplace_back(title, defaultName);
    // An empty path stands for a cancelled dialog. The question is recorded first, so a test can
    // see that it was asked even then.
    if (cancel) return std::string();
    return (dir_ / defaultName).string();
  }
  base::Result<std::string> chooseFolderDialog(const std::string&) override { return dir_.string(); }
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> asked;  // guarded by mu: title, default name
  std::atomic<bool> cancel = false;

 private:
  std::filesystem::path dir_;
};

// sha256sum prints the digest as 64 hex characters and then the file name, so the first 64 are
// kept. If the child gave no result, the test is marked failed and the answer is empty.
std::string sha256File(const std::string& path) {
  auto out = netscan::runChild({"sha256sum", path}, 20s);
  EXPECT_TRUE(out && out->exitStatus == 0);
  return out ? out->stdoutText.substr(0, 64) : "";
}

// Counts newlines, so an unfinished last line is left out: "a\nb" gives 1.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ServicesLan : public testing::AppLanTest {
 protected:
  ServicesLan() : AppLanTest(kServiced) {}

  void SetUp() override {
    AppLanTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so this one has
    // to stop by itself before it uses the App and the bed.
    if (IsSkipped() || HasFatalFailure()) return;
    saveDir_ = std::filesystem::path(home_) / "saved";
    std::filesystem::create_directories(saveDir_);
    ui_ = std::make_shared<FolderUi>(saveDir_);
    app_->startup(ui_);
    // With polls 100 ms apart, the two "in progress" answers set below cost little time, and the
    // 20 s limit is far off.
    app_->logsTiming = logsTiming{.interval = 100ms, .timeout = 20s};
    // Set anew for each test, because the test of the end statuses leaves another outcome behind.
    bed_.ctl(kServiced, R"({"logs_bundle_bytes":200000,"logs_in_progress_polls":2,"logs_outcome":"SUCCESS"})");
    connect();
  }

  // A command on the appliance over the App's own connection; its output.
  std::string onAppliance(const std::string& command) {
    auto conn = app_->connFor(key());
    EXPECT_TRUE(conn) << conn.error().message();
    // The expectation above records a failure but does not end the function, so the missing
    // connection has to be handled here.
    if (!conn) return "";
    auto out = (*conn)->Exec(command);
    EXPECT_TRUE(out.ok()) << command << ": " << out.output;
    return out.output;
  }

  // The request bodies the appliance's services received, oldest first; emptied for the next read.
  Json received() {
    // The service listens on the appliance's own loopback address, so curl has to run there, over
    // the connection. Output that is not JSON becomes a discarded value instead of an exception,
    // and the caller's checks then fail.
    auto list = Json::parse(onAppliance("curl -s http://127.0.0.1:12299/received"), nullptr, false);
    bed_.ctl(kServiced, R"({"received":[]})");
    return list;
  }

  std::filesystem::path saveDir_;
  std::shared_ptr<FolderUi> ui_;
};

// ---- Log bundles

TEST_F(ServicesLan, ABundleIsSavedByteForByteUnderItsOwnName) {
  std::string remotePath;  // the file the agent names; the App's own poll, only looked at
  // The capture saves the App's own function before the assignment replaces it, so the wrapper can
  // call it. Each successful poll overwrites remotePath, which leaves the name from the last one.
  app_->logsResult = [real = app_->logsResult, &remotePath](ssh::Connector& conn, const std::string& id) {
    auto task = real(conn, id);
    if (task) remotePath = task->AbsoluteFileName;
    return task;
  };
  auto saved = app_->DownloadDeviceLogs(key());
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_FALSE(remotePath.empty());
  // Keeps what follows the last slash: "/tmp/a.tgz" would give "a.tgz". The dialog must propose
  // this name, and the saved file must carry it.
  const std::string name = remotePath.substr(remotePath.find_last_of('/') + 1);
  EXPECT_EQ(*saved, (saveDir_ / name).string());
  {
    std::lock_guard lock(ui_->mu);
    EXPECT_EQ(ui_->asked, (std::vector<std::pair<std::string, std::string>>{{"Save device logs", name}}));
  }
  EXPECT_GE(std::filesystem::file_size(*saved), 200000u) << "the bundle's random content, packed";
  // Hashing the file where it lies gives a value to compare with that does not depend on the
  // download under test. The path is quoted because it becomes part of a shell command.
  const std::string there = onAppliance("sha256sum " + base::shellQuote(remotePath)).substr(0, 64);
  EXPECT_EQ(sha256File(*saved), there);
}

TEST_F(ServicesLan, ABundleWaitEndsOnlyOnTheExactEndStatuses) {
  // "ERROR" ends the wait at once. "success" differs from the real end status only in its case, so
  // it must count as still running until the time limit passes.
  const struct {
    std::string outcome;
    std::string error;
  } cases[] = {
      {"ERROR", "the device failed to collect its logs"},
      {"success", "the device did not finish collecting its logs within 1.5s"},
  };
  // Shorter than the fixture's limit, since the second case has to wait it out; the 1500 ms appear
  // in its message as "1.5s".
  app_->logsTiming = logsTiming{.interval = 100ms, .timeout = 1500ms};
  for (const auto& c : cases) {
    bed_.ctl(kServiced, R"({"logs_outcome":")" + c.outcome + R"("})");
    auto refused = app_->DownloadDeviceLogs(key());
    ASSERT_FALSE(refused) << c.outcome;
    EXPECT_EQ(refused.error().message(), c.error);
  }
  std::lock_guard lock(ui_->mu);
  EXPECT_TRUE(ui_->asked.empty()) << "no dialog without a finished bundle";
  EXPECT_TRUE(std::filesystem::is_empty(saveDir_));
}

TEST_F(ServicesLan, ACancelledSaveCopiesNothing) {
  ui_->cancel = true;
  auto saved = app_->DownloadDeviceLogs(key());
  // A cancelled save is a success with an empty path, not an error.
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, "");
  std::lock_guard lock(ui_->mu);
  EXPECT_EQ(ui_->asked.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(saveDir_));
}

// ---- Terminal and journal

TEST_F(ServicesLan, ATerminalRunsCommandsAtItsSizeAndAnnouncesItsExitLast) {
  auto id = app_->OpenTerminal(key());
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "term-1");
  const std::string data = "term:data:" + *id, exit = "term:exit:" + *id;
  // Each chunk is a complete base64 text of its own, so it is decoded before joining; padding in
  // the middle of a joined text would spoil the decoding.
  auto screen = [&](const std::vector<Json>& chunks) {
    std::string all;
    for (const auto& c : chunks) all += base::base64Decode(c.get<std::string>()).value_or("<not base64>");
    return all;
  };
  // Waits on the joined text because the output may be split between chunks at any point, even
  // inside the words looked for.
  auto waitScreen = [&](const std::string& text) {
    return screen(events_.waitPayloads(data, 10s, [&](const auto& c) { return screen(c).contains(text); }));
  };

  // The size is set before the command runs. stty prints rows first, so 133 columns by 41 rows
  // must read "41 133".
  ASSERT_TRUE(app_->ResizeTerminal(*id, 133, 41));
  ASSERT_TRUE(app_->WriteTerminal(*id, base::base64Encode("uname -s; stty size\r")));
  // The terminal echoes the typed command too, but the echo does not contain these numbers, so
  // only the command's output can end the wait.
  const auto shown = waitScreen("41 133");
  EXPECT_TRUE(shown.contains("Linux\r\n41 133")) << shown;

  ASSERT_TRUE(app_->WriteTerminal(*id, base::base64Encode("exit\r")));
  ASSERT_TRUE(events_.waitCount(exit, 1));
  EXPECT_EQ(events_.count(exit), 1u);
  EXPECT_EQ(events_.names().back(), exit) << "no data after the exit";
  // After the exit the id must no longer be known, so a late keystroke gets an error.
  auto late = app_->WriteTerminal(*id, base::base64Encode("uname -a\r"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "unknown session");
}

TEST_F(ServicesLan, TheJournalStartsWithItsLast200LinesThenFollows) {
  // The bed's regular journal lines are turned off, since enough of them would push the first mark
  // out of the last 200 lines.
  bed_.ctl(kServiced, R"({"journal_rate":0})");
  // Two marks written by the appliance itself: one before the stream opens, one while it runs.
  auto conn = app_->connFor(key());
  ASSERT_TRUE(conn);
  // Starting a log collection makes the appliance write a journal line with the task's id, which
  // serves as the mark. The bundle itself is not used.
  auto before = app_->logsCreate(**conn);
  ASSERT_TRUE(before) << before.error().message();

  auto id = app_->StartLogs(key());
  ASSERT_TRUE(id) << id.error().message();
  const std::string data = "logs:data:" + *id;
  auto text = [](const std::vector<Json>& chunks) {
    std::string all;
    for (const auto& c : chunks) all += c.get<std::string>();
    return all;
  };
  // The first 200 lines are the backlog, whatever else the first chunks carried.
  auto first = text(events_.waitPayloads(data, 10s, [&](const auto& c) { return lineCount(text(c)) >= 200; }));
  ASSERT_GE(lineCount(first), 200u) << first.substr(0, 300);
  // Each pass moves end just past the next newline, so after 200 passes it stands at the end of
  // the 200th line. The check above guarantees that many newlines; without them find would return
  // npos, and adding 1 would wrap round to 0.
  std::size_t end = 0;
  for (int i = 0; i < 200; ++i) end = first.find('\n', end) + 1;
  const std::string backlog = first.substr(0, end);
  const std::string firstMark = "log collection " + before->TaskID + " started\n";
  EXPECT_TRUE(backlog.contains(firstMark)) << backlog.substr(backlog.size() - 300);
  EXPECT_FALSE(first.contains("sudo")) << "no prompt or complaint";

  auto during = app_->logsCreate(**conn);
  ASSERT_TRUE(during) << during.error().message();
  const std::string secondMark = "log collection " + during->TaskID + " started\n";
  const auto followed =
      text(events_.waitPayloads(data, 10s, [&](const auto& c) { return text(c).contains(secondMark); }));
  // The collected text again begins with the first chunk, so it must repeat the backlog unchanged.
  // The second mark is looked for only behind it, which shows that it came from following the
  // journal.
  EXPECT_TRUE(followed.starts_with(backlog));
  EXPECT_TRUE(followed.substr(backlog.size()).contains(secondMark)) << followed.substr(backlog.size());

  // StopLogs returns nothing to check, so the exit event is the sign that the stream has ended,
  // and it must come exactly once.
  app_->StopLogs(*id);
  ASSERT_TRUE(events_.waitCount("logs:exit:" + *id, 1));
  EXPECT_EQ(events_.count("logs:exit:" + *id), 1u);
}

TEST_F(ServicesLan, ASudoRefusalArrivesAsTheJournalsDataThenItsExit) {
  // The bed's second account logs in with the same password but has no sudo rights.
  app_ = NewApp([dir = platform::configDir()] {
    // Only the account differs from the saved settings; a failed load is passed on as it is.
    auto settings = platform::loadSettings(dir);
    if (settings) settings->adminUser = "velorinplain";
    return settings;
  });
  // The new App has none of what SetUp attached to the old one, so the event recorder, the dialogs
  // and the connection are set up again.
  app_->emit = events_.func();
  app_->startup(ui_);
  connect();
  auto id = app_->StartLogs(key());
  ASSERT_TRUE(id) << "the stream opens: " << id.error().message();
  ASSERT_TRUE(events_.waitCount("logs:exit:" + *id, 1));
  std::string data;
  // The exit has already arrived, so nothing is waited for: a condition that always holds and a
  // zero timeout just collect the chunks recorded so far.
  for (const auto& chunk : events_.waitPayloads("logs:data:" + *id, 0ms, [](const auto&) { return true; }))
    data += chunk.get<std::string>();
  EXPECT_TRUE(data.contains("velorinplain is not in the sudoers file")) << data;
  EXPECT_FALSE(data.contains("log collection")) << "no journal line without sudo";
  const auto names = events_.names();
  // Gives the place of the first event of that name, or the list's size if there is none, so
  // missing data would also fail the comparison below.
  const auto at = [&](const std::string& name) { return std::ranges::find(names, name) - names.begin(); };
  EXPECT_LT(at("logs:data:" + *id), at("logs:exit:" + *id));
}

// ---- Network settings

TEST_F(ServicesLan, TheNetworkSettingsAreTheAppliancesOwn) {
  auto ifs = app_->NetworkConfig(key());
  ASSERT_TRUE(ifs) << ifs.error().message();
  ASSERT_EQ(ifs->size(), 2u);
  const auto& eth = (*ifs)[0];
  EXPECT_EQ(eth.Code, "eth0");
  EXPECT_EQ(eth.Type, "eth");
  EXPECT_EQ(eth.IP, address());
  EXPECT_EQ(eth.Mask, "255.255.255.0");
  EXPECT_TRUE(eth.IsUp);
  // What the appliance's kernel says, read over the same connection.
  const auto kernel = onAppliance("cat /sys/class/net/eth0/address; ip -o -4 addr show dev eth0");
  // The first command prints the hardware address and a newline, so the joined output has to start
  // with exactly that.
  EXPECT_TRUE(kernel.starts_with(eth.Mac + "\n")) << kernel;
  EXPECT_TRUE(kernel.contains(" inet " + address() + "/24 ")) << kernel;
  EXPECT_EQ((*ifs)[1].Code, "wlan0");
  EXPECT_EQ((*ifs)[1].Type, "wlan");
}

TEST_F(ServicesLan, AStaticAddressMovesTheApplianceWhereAScanFindsItAgain) {
  const std::string elsewhere = bed_.address(160);
  const netconfig::EthernetConfig moved{.Code = "eth0",
                                        .Type = "eth",
                                        .DHCP = false,
                                        .IP = elsewhere,
                                        .Mask = "255.255.255.0",
                                        .Gateway = "",
                                        .DNS = std::vector<std::string>{"9.9.9.9"},
                                        .Primary = true};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(app_->SetEthernet(key(), moved));
  // The change cuts the very connection that carries it, so the call must return once the
  // appliance has the settings and not wait for them to take effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "handed over, not awaited";
  // An answer from the new address is the proof that the move is complete; scanning sooner could
  // miss the appliance.
  ASSERT_TRUE(pollUntil([&] { return Bed::get(elsewhere, "/system/info").has_value(); }, 10s));

  auto lost = app_->NetworkConfig(key());
  ASSERT_FALSE(lost) << "the connection over the old address dropped";

  app_->StartScan();
  ASSERT_FALSE(events_.waitFor("scan:done", 30s).is_null());
  // The key stays the same while the address changes, so the scan must update the existing record,
  // and Connect then dials the new address.
  EXPECT_EQ(app_->registry->Get(key()).first.Addresses.front(), elsewhere);
  ASSERT_TRUE(app_->Connect(key()));
  auto ifs = app_->NetworkConfig(key());
  ASSERT_TRUE(ifs) << ifs.error().message();
  EXPECT_EQ((*ifs)[0].IP, elsewhere);
  EXPECT_FALSE((*ifs)[0].DHCP);
  EXPECT_EQ((*ifs)[0].DNS, std::vector<std::string>{"9.9.9.9"});

  // And home again the same way.
  auto home = moved;
  // The other settings stay as they were for the move; only the address goes back.
  home.IP = address();
  ASSERT_TRUE(app_->SetEthernet(key(), home));
  // The next test's SetUp connects to the home address, so this one must not end before the
  // appliance answers there.
  EXPECT_TRUE(pollUntil([&] { return Bed::get(address(), "/system/info").has_value(); }, 10s));
}

TEST_F(ServicesLan, WifiJoinsASecuredNetworkOnlyWithItsPasswordAndLeaves) {
  auto found = app_->WifiScan(key(), "wlan0");
  ASSERT_TRUE(found) << found.error().message();
  // An empty command changes nothing and returns the appliance's state, which holds the simulated
  // networks to compare with.
  const auto state = bed_.ctl(kServiced, "{}");
  const auto& simulated = state["wifi_networks"];
  // Has to be fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(found->size(), simulated.size());
  Json secured;
  for (std::size_t i = 0; i < found->size(); ++i) {
    EXPECT_EQ((*found)[i].BSSID, simulated[i]["bssid"]);
    EXPECT_EQ((*found)[i].Encrypted, simulated[i]["encrypted"]);
    // Takes the first encrypted network that has a name, since the join below gives the network by
    // its SSID.
    if (secured.is_null() && simulated[i]["encrypted"] == true && simulated[i]["ssid"] != "") secured = simulated[i];
  }
  ASSERT_FALSE(secured.is_null()) << simulated;

  netconfig::WifiConnectRequest join;
  join.Device.Code = "wlan0";
  join.Device.Type = "wlan";
  join.Device.DHCP = true;
  join.Point.SSID = secured["ssid"];
  join.Point.BSSID = secured["bssid"];
  // Built from the real password, so it is wrong whatever password the bed uses.
  join.Point.Password = "not-" + secured["password"].get<std::string>();
  auto wrong = app_->WifiConnect(key(), join);
  // A refused password is an answer from the device, not a failed call: the Result holds a value,
  // and its status says FAILED.
  ASSERT_TRUE(wrong) << wrong.error().message();
  EXPECT_EQ(*wrong, (netconfig::WifiConnectResult{"FAILED", "authentication failed: wrong password"}));
  EXPECT_EQ(app_->WifiStatus(key(), "wlan0")->State, "DISCONNECTED");

  // Nothing else in the request changes, so the password alone accounts for the different outcome.
  join.Point.Password = secured["password"];
  auto joined = app_->WifiConnect(key(), join);
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(joined->Status, "COMPLETED");
  auto status = app_->WifiStatus(key(), "wlan0");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(*status, (netconfig::WifiStatus{"COMPLETED", secured["ssid"], secured["bssid"]}));

  ASSERT_TRUE(app_->WifiDisconnect(key(), "wlan0"));
  EXPECT_EQ(app_->WifiStatus(key(), "wlan0")->State, "DISCONNECTED");
}

// ---- Remote support

// Everything a user might type that could change the command carrying it, in one field that starts
// with "-": the values the client's own tests try.
const std::string kHostile = [] {
  // Joins the values with "|", itself special to a shell, so that one field carries all of them
  // and each call tries the whole set.
  std::string all = "-";
  for (const auto& v : curlssh::testing::kHostileValues) all += v + "|";
  return all + " \xe6\x97\xa5\xe6\x9c\xac";
}();

TEST_F(ServicesLan, RemoteSupportFieldsReachTheApplianceExactlyAsTyped) {
  // Throws away what earlier calls left, so the list read at the end holds only the requests of
  // this test.
  received();
  // Without a password the admin session itself authorizes the request.
  auto granted = app_->RequestRemoteSupport(key(), "Fixdesk " + kHostile, "reason " + kHostile, 30, "", "");
  ASSERT_TRUE(granted) << granted.error().message();
  EXPECT_EQ(granted->SendStatus, "sent");
  // The refusal is expected, and the call still counts: its body reaches the service and is
  // compared below.
  auto refused = app_->RevokeRemoteSupport(key(), "-" + kHostile, "pw " + kHostile);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the device username or password is wrong");
  ASSERT_TRUE(app_->RevokeRemoteSupport(key(), kAdmin, testing::kBedAdminPassword));
  // A given username takes the place of the requester's name: the body expected below has "user
  // ..." and "unused" appears nowhere. The first request left the username empty, so there the
  // requester's name was sent as the username.
  auto named = app_->RequestRemoteSupport(key(), "unused", kHostile, 5, "user " + kHostile, "");
  ASSERT_TRUE(named) << named.error().message();
  auto missing = app_->DeleteRemoteSupportSession(key(), "-id " + kHostile, kAdmin, testing::kBedAdminPassword);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no support session -id " + kHostile + " in the history");

  const auto got = received();
  // One body for each call above, in call order, the two refused ones included.
  const Json bodies[] = {
      {{"duration_minutes", 30},
       {"password", ""},
       {"reason", "reason " + kHostile},
       {"username", "Fixdesk " + kHostile}},
      {{"password", "pw " + kHostile}, {"username", "-" + kHostile}},
      {{"password", testing::kBedAdminPassword}, {"username", kAdmin}},
      {{"duration_minutes", 5}, {"password", ""}, {"reason", kHostile}, {"username", "user " + kHostile}},
      {{"password", testing::kBedAdminPassword}, {"session_id", "-id " + kHostile}, {"username", kAdmin}},
  };
  const char* paths[] = {"/remote-support/request", "/remote-support/revoke", "/remote-support/revoke",
                         "/remote-support/request", "/remote-support/history/delete"};
  // Fatal, since the loop reads one received request for each expected path.
  ASSERT_EQ(got.size(), std::size(paths)) << got;
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    EXPECT_EQ(got[i]["path"], paths[i]);
    // The service hands the body back in base64, so it is decoded first. Comparing parsed JSON
    // leaves out key order and escaping and checks just the values.
    const auto raw = base::base64Decode(got[i]["body_base64"].get<std::string>());
    ASSERT_TRUE(raw);
    EXPECT_EQ(Json::parse(*raw, nullptr, false), bodies[i]) << *raw;
  }
}

TEST_F(ServicesLan, RemoteSupportIsGrantedReadRevokedAndDeleted) {
  // The history is emptied so that the single entry expected later can only be this session, and
  // support is switched on whatever an earlier test left.
  bed_.ctl(kServiced, R"({"rs_history":[],"rs_enabled":true,"rs_engineer":""})");
  auto granted =
      app_->RequestRemoteSupport(key(), "Fixdesk", "the fan is loud", 30, kAdmin, testing::kBedAdminPassword);
  ASSERT_TRUE(granted) << granted.error().message();
  // Checked first, because two empty ids would pass the comparison with the status below.
  ASSERT_FALSE(granted->SessionID.empty());

  auto status = app_->RemoteSupportStatus(key());
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(status->ConsentActive);
  EXPECT_EQ(status->SessionID, granted->SessionID);
  EXPECT_EQ(status->ExpiresAt, granted->ConsentExpiresAt);

  // Revoking ends the consent but keeps the session in the history; only the deletion further down
  // removes it.
  ASSERT_TRUE(app_->RevokeRemoteSupport(key(), kAdmin, testing::kBedAdminPassword));
  EXPECT_FALSE(app_->RemoteSupportStatus(key())->ConsentActive);
  auto history = app_->RemoteSupportHistory(key(), 5);
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].SessionID, granted->SessionID);

  ASSERT_TRUE(app_->DeleteRemoteSupportSession(key(), granted->SessionID, kAdmin, testing::kBedAdminPassword));
  EXPECT_TRUE(app_->RemoteSupportHistory(key(), 5)->empty());
}

TEST_F(ServicesLan, DisabledRemoteSupportIsToldApartFromARefusal) {
  bed_.ctl(kServiced, R"({"rs_enabled":false})");
  auto status = app_->RemoteSupportStatus(key());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "remote support is not enabled on this device");
  auto history = app_->RemoteSupportHistory(key(), 0);
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error().message(), "remote support is not enabled on this device");
  // Status and history turn the disabled state into a message of their own, while a revocation
  // reports the device's HTTP status as it came.
  auto revoke = app_->RevokeRemoteSupport(key(), kAdmin, testing::kBedAdminPassword);
  ASSERT_FALSE(revoke);
  EXPECT_EQ(revoke.error().message(), "device returned 503: Service Unavailable");
}

}  // namespace
}  // namespace fixdesk::app
