// The fixdesk command line against simulated appliances on the test bed: the real program, run as a
// user would. Start through `scripts/lan exec`. Appliances 1 and 3 are the ones these tests change;
// each test puts them back as they were.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "appliance-sim/testing/bed.h"
#include "base/json.h"
#include "shell/child_test_util.h"

namespace fixdesk::cli {
namespace {

using namespace std::chrono_literals;
using sim::testing::Bed;

constexpr const char* kBedAdminPassword = "velorin-test-1";  // what scripts/lan gives the appliances
// Quick simulated work: short steps and restarts, as the page's tests drive them.
constexpr const char* kQuick = R"({"step_ms":300,"settle_ms":1000,"reboot_ms":1500})";

// The result of one run. A status of -2 means that it did not end within the limit given to
// finish.
struct Ran {
  int status = -1;
  std::string out, err;
  std::vector<base::Json> states() const {
    std::vector<base::Json> v;
    std::istringstream in(out);
    // With exceptions turned off, a line that is not JSON becomes a discarded value instead of
    // throwing, so it still counts when a test checks the number of states.
    for (std::string line; std::getline(in, line);) v.push_back(base::Json::parse(line, nullptr, false));
    return v;
  }
};

// fixdesk with its standard error read line by line and its standard output kept in a file.
class Fixdesk {
 public:
  // Runs that share a home also share its stdout file, and the shell empties that file at each
  // start. Finish one run before starting the next.
  Fixdesk(const std::filesystem::path& home, const std::vector<std::string>& args, const std::string& input = "")
      : outFile_(home / "stdout"),
        child_(argv(args, input),
               {"XDG_CONFIG_HOME=" + home.string(), std::string("FIXDESK_ADMIN_PASSWORD=") + kBedAdminPassword}) {}

  std::optional<std::string> errLineStarting(const std::string& prefix) { return child_.lineStarting(prefix, 30s); }
  void interrupt() { ::kill(child_.pid(), SIGINT); }
  // Reads the file only after waiting for the exit, so that the output is complete. No program
  // ends with -2, so a run over the limit fails the status check instead of passing by chance.
  Ran finish(std::chrono::milliseconds limit = 60s) {
    Ran r;
    r.status = child_.exitWithin(limit).value_or(-2);
    r.err = child_.rest(1s);
    std::ifstream in(outFile_);
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    return r;
  }

 private:
  // The order of the redirections matters: 2>&1 first points standard error at the pipe the test
  // reads, then standard output alone moves to the file. Without input the program reads /dev/null
  // and sees the end at once. Input becomes a printf format inside single quotes, so it must hold
  // no quote and no stray percent sign. The tests interrupt only runs without input, where exec
  // makes the child's pid fixdesk's own.
  std::vector<std::string> argv(const std::vector<std::string>& args, const std::string& input) const {
    // The shell only swaps the streams (and feeds the input); exec leaves fixdesk with its pid.
    std::vector<std::string> v{"sh", "-c",
                               input.empty()
                                   ? R"(exec "$0" "$@" 2>&1 >")" + outFile_.string() + "\" </dev/null"
                                   : "printf '" + input + R"(' | exec "$0" "$@" 2>&1 >")" + outFile_.string() + "\"",
                               FIXDESK_BIN};
    // After the script, sh takes the next word as $0 and these as "$@", so they reach the program
    // without being split or expanded.
    v.insert(v.end(), args.begin(), args.end());
    return v;
  }

  // Must stay declared before child_: members are initialized in this order, and argv reads
  // outFile_ while child_ is being built.
  std::filesystem::path outFile_;
  shell::testing::Child child_;
};

// Gives each test a home directory of its own and quick simulated work on appliances 1 and 3.
// home_ doubles as the mark that SetUp got far enough for TearDown to have something to put back.
class CliLan : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bed = Bed::fromEnvironment();
    // Skipping leaves SetUp here, but TearDown still runs and finds home_ empty.
    if (!bed) GTEST_SKIP() << Bed::kNotInBed;
    bed_ = *bed;
    std::string why;
    // Checked before any test scans, because a scan reaches whatever networks this machine has
    // routes to.
    ASSERT_TRUE(bed_.onlyBedRoutes(why)) << "refusing to scan: " << why;
    for (int i : {1, 3}) saved_[i] = bed_.save(i);
    char pattern[] = "/tmp/fixdesk-cli-lan-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Comes last on purpose: the old state is saved by now and home_ is set, so TearDown will undo
    // this change. Had mkdtemp failed, the appliances would still be untouched.
    for (int i : {1, 3}) bed_.ctl(i, kQuick);
  }

  void TearDown() override {
    // SetUp was skipped or stopped before it changed an appliance.
    if (home_.empty()) return;
    for (int i : {1, 3}) {
      // A recovery left running would refuse the next one.
      sim::testing::pollUntil(
          [&] {
            // No answer means polling again, while an answer without the field counts as idle.
            // After 15 seconds the state is restored either way.
            auto status = Bed::get(bed_.home(i), "/recovery/status");
            return status && !status->value("in_progress", false);
          },
          15s);
      bed_.restore(i, saved_[i]);
    }
    std::filesystem::remove_all(home_);
  }

  Ran fixdesk(const std::vector<std::string>& args, const std::string& input = "") {
    return Fixdesk(home_, args, input).finish();
  }

  Bed bed_;
  std::map<int, std::string> saved_;
  std::filesystem::path home_;
};

TEST_F(CliLan, AScanPrintsEachApplianceOnceAndATableForPeople) {
  auto json = fixdesk({"scan"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::map<std::string, int> lines;
  // Counts the lines per serial: a duplicate shows up as 2, and an appliance that was not printed
  // reads as 0 below.
  for (const auto& d : json.states()) ++lines[d.value("serial", "")];
  for (int i = 1; i <= bed_.count(); ++i) EXPECT_EQ(lines[Bed::serial(i)], 1) << json.out;

  auto table = fixdesk({"scan", "--table"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(table.out.starts_with("DEVICE   MODEL")) << table.out;
  for (int i = 1; i <= bed_.count(); ++i) {
    // The two spaces are the gap to the next column, so the serial has to stand in a table cell.
    EXPECT_NE(table.out.find(Bed::serial(i) + "  "), std::string::npos) << table.out;
    EXPECT_NE(table.out.find(bed_.home(i)), std::string::npos) << table.out;
  }
  EXPECT_NE(table.err.find("Scanning: 0 appliances found\n"), std::string::npos) << table.err;
  // The total comes from the first scan, so both scans have to find the same appliances.
  EXPECT_NE(table.err.find(fmt::format("Scanning: {} appliances found\n", lines.size())), std::string::npos)
      << table.err;
}

// Makes the appliance come back at another address than the one it had, then expects the move both
// in the final state and in the progress lines.
TEST_F(CliLan, ARecoveryWithFactoryResetIsFollowedToItsNewAddress) {
  const auto elsewhere = bed_.address(151);
  bed_.ctl(3, R"({"return_address":")" + elsewhere + R"("})");
  auto r = fixdesk({"recover", Bed::serial(3), "--factory-reset"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto states = r.states();
  // Fatal, because states[0] is read right after it.
  ASSERT_EQ(states.size(), 1u) << r.out;
  EXPECT_EQ(states[0]["key"], Bed::serial(3));
  EXPECT_EQ(states[0]["outcome"], "succeeded");
  EXPECT_EQ(states[0]["phase"], "finished");
  EXPECT_EQ(states[0]["factoryReset"], true);
  EXPECT_EQ(states[0]["addressMoved"], true);
  EXPECT_EQ(states[0]["address"], elsewhere);
  for (const auto& line :
       {"SN-0003: recover accepted (branch \"master\", factory reset)", "SN-0003: step 1/3 done: download",
        "SN-0003: restarting after the factory reset, waiting for the device to come back", "SN-0003: succeeded"}) {
    // Each line is searched for on its own, so their order is not checked.
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_NE(r.err.find("SN-0003: back at " + elsewhere + " (was " + bed_.home(3) + ")"), std::string::npos) << r.err;
}

TEST_F(CliLan, FailuresAndCancelsEndWithTheirOwnStatus) {
  bed_.ctl(3, R"({"fail_step":"install"})");
  // Named by its address here, yet the progress lines carry its serial.
  auto failed = fixdesk({"recover", bed_.home(3)});
  EXPECT_EQ(failed.status, 1) << failed.err;
  ASSERT_EQ(failed.states().size(), 1u) << failed.out;
  EXPECT_EQ(failed.states()[0]["outcome"], "failed");
  EXPECT_NE(failed.err.find("SN-0003: step 2/3 failed: install"), std::string::npos) << failed.err;

  auto missing = fixdesk({"reboot", "SN-0042"});
  EXPECT_EQ(missing.status, 1) << missing.err;
  // A device that was not found still gets a final state, with the reason in it; at(0) throws if
  // there is none.
  EXPECT_EQ(missing.states().at(0)["reason"], R"(no appliance with serial "SN-0042" answered in the local networks)");

  // A terminal is cancelled while its device is looked for, as the other commands are.
  Fixdesk looking(home_, {"terminal", "SN-0042"});
  // Waiting for this line puts the interrupt inside the search. A signal sent right after the
  // start could end the process before it handles signals at all.
  ASSERT_TRUE(looking.errLineStarting("scanning the local networks for SN-0042"));
  looking.interrupt();
  // The short limit turns a cancel that hangs into -2 instead of 4.
  EXPECT_EQ(looking.finish(5s).status, 4);

  // Clears the failure set above and stretches a step from 300 to 2000 ms, so that the recovery is
  // still running when the interrupt arrives. The appliance is not told of the cancel and carries
  // on, which is one case TearDown's wait is for.
  bed_.ctl(3, R"({"fail_step":"","step_ms":2000})");
  Fixdesk running(home_, {"recover", Bed::serial(3)});
  ASSERT_TRUE(running.errLineStarting("SN-0003: recovery running"));
  running.interrupt();
  auto cancelled = running.finish();
  EXPECT_EQ(cancelled.status, 4) << cancelled.err;
  EXPECT_EQ(cancelled.states().at(0)["outcome"], "cancelled");
}

// One device is named by serial and one by address; the states must come in the order named,
// whichever ends first.
TEST_F(CliLan, TwoDevicesAreFollowedAtOnceWithOneSummary) {
  auto r = fixdesk({"recover", Bed::serial(1), bed_.home(3), "--branch", "master"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto states = r.states();
  ASSERT_EQ(states.size(), 2u) << r.out;
  EXPECT_EQ(states[0]["key"], Bed::serial(1));
  EXPECT_EQ(states[1]["key"], Bed::serial(3));
  for (const auto& s : states) EXPECT_EQ(s["outcome"], "succeeded") << s;
  // Both were under way before either ended.
  const auto lastStart = std::max(r.err.find("SN-0001: recover accepted"), r.err.find("SN-0003: recover accepted"));
  // A text that is missing has the position npos, the largest value. A missing start therefore
  // makes lastStart npos and fails the check below, while one missing end just leaves the other;
  // the outcomes were already checked above.
  const auto firstEnd = std::min(r.err.find("SN-0001: succeeded"), r.err.find("SN-0003: succeeded"));
  ASSERT_NE(lastStart, std::string::npos) << r.err;
  EXPECT_LT(lastStart, firstEnd) << r.err;
  const auto table = r.err.substr(r.err.find("DEVICE"));
  EXPECT_TRUE(table.starts_with("DEVICE   OPERATION  OUTCOME    ADDRESS")) << r.err;
  EXPECT_NE(table.find("SN-0001  recover    succeeded  " + bed_.home(1)), std::string::npos) << table;
  EXPECT_NE(table.find("SN-0003  recover    succeeded  " + bed_.home(3)), std::string::npos) << table;
}

TEST_F(CliLan, TerminalEndsWithTheShellsExitStatusAndLogsAreSavedWhereAsked) {
  // Only a shell that ran the line prints hello-42; an echo of the typed text would show the
  // expression instead. Status 7 is none of the program's own, which run from 0 to 4, so it must
  // come from the shell. The doubled backslash leaves \n for printf to turn into the newline.
  auto shell = fixdesk({"terminal", bed_.home(1)}, "echo hello-$((6*7)); exit 7\\n");
  EXPECT_EQ(shell.status, 7) << shell.err;
  EXPECT_NE(shell.out.find("hello-42"), std::string::npos) << shell.out;

  const auto bundle = home_ / "bundle.tar.gz";
  auto logs = fixdesk({"logs", Bed::serial(1), bundle.string()});
  ASSERT_EQ(logs.status, 0) << logs.err;
  // Standard output holds the saved path and nothing else, so a script can use it directly.
  EXPECT_EQ(logs.out, bundle.string() + "\n");
  std::ifstream in(bundle, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  // If the file could not be read, magic stays zeroed and this fails.
  EXPECT_EQ(std::string(magic, 2), "\x1f\x8b");  // gzip
}

TEST_F(CliLan, ACancelledLogsDownloadLeavesNothingBehind) {
  // At 104857600 bytes (100 MiB) the download lasts long enough to be interrupted halfway.
  bed_.ctl(1, R"({"logs_bundle_bytes":104857600,"logs_in_progress_polls":0})");
  const auto saves = home_ / "saves";
  std::filesystem::create_directory(saves);
  Fixdesk logs(home_, {"logs", bed_.home(1), (saves / "bundle.tar.gz").string()});
  // Watches the directory and not the bundle's name, so a partial file under another name counts
  // too, both here and in the check at the end.
  ASSERT_TRUE(sim::testing::pollUntil([&] { return !std::filesystem::is_empty(saves); }, 30s)) << "no download began";
  logs.interrupt();
  auto r = logs.finish(10s);
  EXPECT_EQ(r.status, 4) << r.err;
  // The message is evaluated only when the check fails. The directory then has an entry, so the
  // iterator can be dereferenced.
  EXPECT_TRUE(std::filesystem::is_empty(saves)) << std::filesystem::directory_iterator(saves)->path();
}

// Uses no fixture and so needs no test bed: each case ends at its arguments, before a device is
// looked for.
TEST(CliUsage, MistakesEndWithTheUsageStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string start;  // of what it prints
  } cases[] = {
      {{"recover"}, 2, "fixdesk recover: needs at least one DEVICE"},
      {{"recover", "SN-0001", "--bogus"}, 2, "fixdesk recover: unknown option --bogus"},
      {{"recover", "SN-0001", "--branch"}, 2, "fixdesk recover: option --branch needs a value"},
      {{"logs", "SN-0001"}, 2, "fixdesk logs: needs a DEVICE and a PATH"},
      {{"terminal", "SN-0001", "SN-0002"}, 2, "fixdesk terminal: too many arguments: SN-0002"},
      {{"recover", "--help"}, 0, "usage: fixdesk recover DEVICE... [--branch BRANCH] [--factory-reset]"},
      {{"status", "-h"}, 0, "usage: fixdesk status DEVICE..."},
      {{"--set-admin-password", "hunter2"}, 2, "fixdesk --set-admin-password: takes no arguments; the password comes on"},
      {{"--set-service-password", "--help"}, 0, "usage: fixdesk --set-service-password < password"},
  };
  char pattern[] = "/tmp/fixdesk-cli-usage-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  for (const auto& c : cases) {
    auto r = Fixdesk(pattern, c.args).finish(10s);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // Help belongs on standard output and mistakes on standard error, so the status picks the
    // stream to look at.
    EXPECT_TRUE((c.status == 0 ? r.out : r.err).starts_with(c.start)) << r.out << r.err;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace fixdesk::cli
