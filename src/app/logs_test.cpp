/*
 * Runs log downloads and log saving against a fake UI, a fake connection and scripted poll
 * results, then checks messages, recorded calls and files on disk. The fixture replaces the
 * functions that start and poll a collection and shortens the timing, so that even a timeout takes
 * a fraction of a second. A test sets poll, and where needed the creation error, the dialog's
 * answer or a copy failure, before it calls the App. The fixture's scratch folder takes the saved
 * files and is removed with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/fakes_test_util.h"
#include "app/service_fakes_test_util.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeUi;
using testing::RecordingEmit;
using vftool::LogsTask;

// A connection that copies a file by writing a known text at the chosen path.
class FetchConn final : public ssh::Connector, public ssh::FileFetcher {
 public:
  std::string Addr() const override { return "A"; }
  base::Result<void> Close() override { return {}; }
  ssh::CommandOutput Exec(const std::string&) override { return {}; }
  ssh::CommandOutput ExecSudo(const std::string&) override { return {}; }
  ssh::CommandOutput ExecInput(const std::string&, const std::string&) override { return {}; }
  // The request is noted before the failure check, so a failed copy is recorded as well. The local
  // path is the part file made by downloadLogs and not the path chosen in the dialog, which is why
  // the tests compare the remote name.
  base::Result<void> Download(const std::string& remote, const std::string& local) override {
    copied.emplace_back(remote, local);
    if (fail) return base::fail("sftp: no such file");
    std::ofstream(local) << "bundle";
    return {};
  }
  // When set, a copy fails before it writes anything, which leaves the part file for downloadLogs
  // to remove.
  bool fail = false;
  std::vector<std::pair<std::string, std::string>> copied;
};

std::filesystem::path scratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "fixdesk_logs_XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string itself, so tmpl holds the real folder
  // name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

struct Logs : ::testing::Test {
  Logs() {
    a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
    a->emit = events.func();
    // A poll comes about every 5ms and the wait is given up after 100ms, in place of the wired 2s
    // and 300s.
    a->logsTiming = logsTiming{.interval = 5ms, .timeout = 100ms};
    a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {"A"}});
    a->connections["SN1"] = conn;
    a->logsCreate = [this](ssh::Connector&) -> base::Result<LogsTask> {
      // Read at the time of the call, so a test can set or clear it between downloads on the same
      // App.
      if (createErr) return base::fail(*createErr);
      return LogsTask{.TaskID = "t1", .Status = "", .FileName = "", .AbsoluteFileName = ""};
    };
    a->logsResult = [this](ssh::Connector&, const std::string& id) -> base::Result<LogsTask> {
      EXPECT_EQ(id, "t1");
      // Raised before the script runs, so the script sees 1 on the first poll.
      ++polls;
      return poll(polls);
    };
    // Gives the App its UI; without this its dialogs would fail with "no UI context".
    a->startup(ui);
  }
  ~Logs() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir = scratchDir();
  std::shared_ptr<FakeUi> ui = std::make_shared<FakeUi>();
  std::shared_ptr<FetchConn> conn = std::make_shared<FetchConn>();
  std::optional<base::Error> createErr;
  int polls = 0;
  // Must be set before a download that gets as far as polling, since calling an empty
  // std::function throws.
  std::function<base::Result<LogsTask>(int)> poll;
  RecordingEmit events;
  // Destroyed before the members above, which its functions reach through the fixture's this
  // pointer and the events object.
  std::unique_ptr<App> a;  // last
};

LogsTask finished(std::string path) {
  return LogsTask{.TaskID = "t1", .Status = "SUCCESS", .FileName = "", .AbsoluteFileName = std::move(path)};
}
// Neither SUCCESS nor ERROR, so the wait goes on.
LogsTask running() {
  return LogsTask{.TaskID = "t1", .Status = "RUNNING", .FileName = "", .AbsoluteFileName = ""};
}

TEST_F(Logs, DefaultsAndNoUiContext) {
  // A second App that keeps its wired defaults, because the fixture has replaced the timing and
  // the task functions of its own.
  auto fresh = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  EXPECT_EQ(fresh->logsTiming.interval, base::Duration(2s));
  EXPECT_EQ(fresh->logsTiming.timeout, base::Duration(300s));
  EXPECT_EQ(fresh->saveDialog("x").error().message(), "no UI context");
  EXPECT_EQ(fresh->SaveLog("x").error().message(), "no UI context");
  // SN1 is connected in the fixture's App but not in this one. The connection is checked before a
  // dialog is needed, so this is the error that shows.
  EXPECT_EQ(fresh->DownloadDeviceLogs("SN1").error().message(), "device is not connected");
  fresh->startup(ui);
  ui->answer = std::string("/tmp/x");
  // The same saveDialog that failed above now works, as it looks for the UI on each call.
  EXPECT_EQ(fresh->saveDialog("logs-1.tgz").value(), "/tmp/x");
  EXPECT_EQ(ui->asked.back(), (std::pair<std::string, std::string>{"Save device logs", "logs-1.tgz"}));
}

TEST_F(Logs, DownloadWaitsForSuccessThenAsksThenCopies) {
  // The first poll fails outright and the second has a status that matches neither end, so the
  // file name can only come from the third.
  poll = [](int n) -> base::Result<LogsTask> {
    if (n == 1) return base::fail("curl: (7) Failed to connect");
    if (n == 2) return LogsTask{.TaskID = "t1", .Status = "success", .FileName = "", .AbsoluteFileName = ""};
    return finished("/var/tmp/logs-123.tar.gz");
  };
  ui->answer = (dir / "saved.tgz").string();
  const auto start = base::Clock::now();
  auto path = a->DownloadDeviceLogs("SN1");
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, (dir / "saved.tgz").string());
  // Lower-case "success" does not end the wait; the first poll comes one interval after the start.
  EXPECT_EQ(polls, 3);
  // Three polls, each after a 5ms interval, take at least 3 x 5 = 15ms.
  EXPECT_GE(base::Clock::now() - start, 15ms);
  // The dialog is offered the last part of the device's path, without its folders.
  EXPECT_EQ(ui->asked, (std::vector<std::pair<std::string, std::string>>{{"Save device logs", "logs-123.tar.gz"}}));
  ASSERT_EQ(conn->copied.size(), 1u);
  EXPECT_EQ(conn->copied[0].first, "/var/tmp/logs-123.tar.gz");
  std::ifstream saved(dir / "saved.tgz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "bundle");
  // A single entry means that the part file was renamed into place and did not stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "nothing beside it";
}

// As any file the user saves: 0666 less the umask, also a stricter one.
TEST_F(Logs, ABundleTakesTheModeTheUmaskLeaves) {
  poll = [](int) -> base::Result<LogsTask> { return finished("/var/tmp/l.tgz"); };
  // Mask 022 leaves 0666 & ~022 = 0644, and 077 leaves 0600.
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    // The umask belongs to the whole process, so it is put back right after the download, before
    // an assertion can leave the test.
    const mode_t before = ::umask(mask);
    // The mask is written in decimal, giving bundle-18.tgz and bundle-63.tgz, so each round
    // creates a new file.
    ui->answer = (dir / ("bundle-" + std::to_string(mask) + ".tgz")).string();
    auto path = a->DownloadDeviceLogs("SN1");
    ::umask(before);
    ASSERT_TRUE(path) << path.error().message();
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
  }
}

TEST_F(Logs, CancelledDialogCopiesNothing) {
  poll = [](int) -> base::Result<LogsTask> { return finished("/var/tmp/l.tgz"); };
  ui->answer = std::string();
  auto path = a->DownloadDeviceLogs("SN1");
  // Cancelling is a success whose path is empty, which lets a caller tell it from a failed
  // download.
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, "");
  EXPECT_TRUE(conn->copied.empty());
}

TEST_F(Logs, ABatchSavesEveryBundleInTheOneFolderChosenNeverReplacingAFile) {
  poll = [](int) -> base::Result<LogsTask> { return finished("/var/tmp/logs-1.tar.gz"); };
  EXPECT_EQ(a->DownloadDeviceLogsToFolder("SN1").error().message(), kErrNoLogsFolder);
  ui->folder = std::string();  // cancelled: no folder is taken
  EXPECT_EQ(a->ChooseLogsFolder().value(), "");
  EXPECT_EQ(a->DownloadDeviceLogsToFolder("SN1").error().message(), kErrNoLogsFolder);

  ui->folder = dir.string();
  EXPECT_EQ(a->ChooseLogsFolder().value(), dir.string());
  EXPECT_EQ(a->DownloadDeviceLogsToFolder("SN1").value(), (dir / "logs-1.tar.gz").string());
  // The device reports the same file name again, so a number is added, and it goes before the
  // whole ".tar.gz" and not just before ".gz".
  EXPECT_EQ(a->DownloadDeviceLogsToFolder("SN1").value(), (dir / "logs-1 (1).tar.gz").string());
  // The two dialogs are the cancelled choice and the accepted one.
  EXPECT_EQ(ui->asked.size(), 2u) << "the folder is asked for once a choice, never a file";
  std::ifstream first(dir / "logs-1.tar.gz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "bundle");

  // A bundle that could not be read leaves no file, neither under its name nor beside it.
  conn->fail = true;
  // The uniquely named file is created before the copy is tried, so the listing below holds only
  // if the failed save removes both that file and its part file.
  EXPECT_FALSE(a->DownloadDeviceLogsToFolder("SN1"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
  // A directory is listed in no fixed order. After sorting, "logs-1 (1)" comes first because a
  // space sorts before a dot.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"logs-1 (1).tar.gz", "logs-1.tar.gz"}));
}

// The cases follow the order of the download: starting the task, polling it, reading its file
// name, asking for a path and copying. Each lets the steps before its own succeed, so the message
// shows which step stopped it.
TEST_F(Logs, DownloadErrors) {
  struct Case {
    // Left empty in the first case, where the download ends before a poll.
    std::function<base::Result<LogsTask>(int)> poll;
    std::optional<base::Error> createErr;
    base::Result<std::string> dialog;
    bool copyFails;
    std::string want;
  } cases[] = {
      {{},
       base::Error("Process exited with status 7"),
       "",
       false,
       "could not start log collection: Process exited with status 7"},
      {[](int) -> base::Result<LogsTask> {
         return LogsTask{"t1", "ERROR", "", ""};
       },
       {},
       "",
       false,
       "the device failed to collect its logs"},
      {[](int) -> base::Result<LogsTask> { return base::fail("unexpected logs response: x"); },
       {},
       "",
       false,
       "gave up waiting for the device's logs: unexpected logs response: x"},
      {[](int n) -> base::Result<LogsTask> {
         // The error of poll 1 is cleared by the running answers after it, so the message speaks
         // of the time limit and not of "flaky".
         if (n == 1) return base::fail("flaky");
         return running();
       },
       {},
       "",
       false,
       "the device did not finish collecting its logs within 100ms"},
      {[](int) -> base::Result<LogsTask> { return finished(""); },
       {},
       "",
       false,
       "the device reported the logs were collected but gave no file to read"},
      {[](int) -> base::Result<LogsTask> { return finished("/l.tgz"); },
       {},
       base::fail("dialog broke"),
       false,
       "dialog broke"},
      {[](int) -> base::Result<LogsTask> { return finished("/l.tgz"); },
       {},
       "/tmp/fixdesk-never",
       true,
       "could not read the log bundle off the device: sftp: no such file"},
  };
  for (const auto& c : cases) {
    poll = c.poll;
    createErr = c.createErr;
    ui->answer = c.dialog;
    conn->fail = c.copyFails;
    // Starts the count again, so a script that looks at n gets 1 on its own first poll and not a
    // number carried over from the case before.
    polls = 0;
    auto got = a->DownloadDeviceLogs("SN1");
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().message(), c.want);
  }
  // A default task has an empty TaskID. That is refused before polling, so the script left from
  // the last case does not matter.
  a->logsCreate = [](ssh::Connector&) -> base::Result<LogsTask> { return LogsTask{}; };
  EXPECT_EQ(a->DownloadDeviceLogs("SN1").error().message(), "the device did not return a log collection task");
}

TEST_F(Logs, ConnectionWithoutFileTransfer) {
  // FakeConn implements Connector and AliveConn but not FileFetcher, so the cast in downloadLogs
  // gives null.
  auto plain = std::make_shared<testing::FakeConn>("A");
  a->connections["SN1"] = plain;
  poll = [](int) -> base::Result<LogsTask> { return finished("/l.tgz"); };
  // The ability to copy is checked after the dialog, so the collection and the choice of a path
  // must both succeed to get there.
  ui->answer = std::string("/tmp/fixdesk-never");
  EXPECT_EQ(a->DownloadDeviceLogs("SN1").error().message(), "this connection cannot transfer files");
}

TEST_F(Logs, SaveLogWritesTheTextOrReportsWhy) {
  // The empty text is saved second, over the two lines of the first round, so it also shows that
  // old content is cut off.
  for (const std::string& text : {std::string("line 1\nline 2\n"), std::string()}) {
    ui->answer = (dir / "device-log.txt").string();
    ASSERT_TRUE(a->SaveLog(text));
    std::ifstream in(dir / "device-log.txt");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), text);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "device-log.txt").c_str(), &st), 0);
  // 0644 as the umask leaves it: never more than that, always readable and writable by the owner.
  EXPECT_EQ(st.st_mode & 0777 & ~0644u, 0u);
  EXPECT_EQ(st.st_mode & 0600u, 0600u);
  EXPECT_EQ(ui->asked.back(), (std::pair<std::string, std::string>{"Save log", "device-log.txt"}));

  ui->answer = std::string();
  EXPECT_TRUE(a->SaveLog("cancelled"));
  // The folder "missing" does not exist and saving does not create it, so opening the file fails
  // and the system's text follows the prefix.
  ui->answer = (dir / "missing" / "x.txt").string();
  EXPECT_EQ(a->SaveLog("x").error().message(), "write log: No such file or directory");
  // A dialog's own error is passed on as it is, without the "write log" prefix.
  ui->answer = base::fail("dialog broke");
  EXPECT_EQ(a->SaveLog("x").error().message(), "dialog broke");
}

}  // namespace
}  // namespace fixdesk::app
