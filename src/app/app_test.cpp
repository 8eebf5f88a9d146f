/*
 * Exercises the application object without a window or a real appliance: settings come from a
 * lambda, and a recording UI context or fake live sessions stand in for the outside. Each test
 * builds its own App through NewApp, so no registry or session carries over. Events reach the UI
 * context only once startup has handed it over, and shutdown must end the sessions that are still
 * open.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include "app/password.h"
#include "base/signal.h"

namespace fixdesk::app {
namespace {

class RecordingUi : public platform::UiContext {
 public:
  void emitEvent(const std::string& name, const std::vector<base::Json>& payload) override {
    events.emplace_back(name, payload);
  }
  base::Result<std::string> saveFileDialog(const std::string&, const std::string&) override { return ""; }
  base::Result<std::string> chooseFolderDialog(const std::string&) override { return ""; }
  std::vector<std::pair<std::string, std::vector<base::Json>>> events;
};

// The digest is captured by value because the settings function lives on in the App after this
// call returns.
std::unique_ptr<App> appWithDigest(std::string digest) {
  return NewApp([digest] { return base::Result<platform::Settings>(platform::Settings{"velorinadmin", digest}); });
}

TEST(App, DefaultsOfNewApp) {
  auto a = appWithDigest("");
  ASSERT_NE(a->registry, nullptr);
  EXPECT_NE(a->scanner, nullptr);
  EXPECT_NE(a->sessions, nullptr);
  EXPECT_TRUE(a->dial);
  EXPECT_TRUE(a->connections.empty());
  EXPECT_FALSE(a->scanCancel);
  EXPECT_TRUE(a->ListDevices().empty());
  EXPECT_EQ(a->timing.poll, std::chrono::seconds(1));
  EXPECT_EQ(a->timing.grace, std::chrono::seconds(3));
  EXPECT_EQ(a->timing.missBudget, 3);
  EXPECT_EQ(a->timing.returnWait, std::chrono::seconds(120));
  EXPECT_EQ(a->timing.returnProbe, std::chrono::seconds(2));
}

TEST(App, EventsBeforeStartupAreDropped) {
  auto a = appWithDigest("");
  a->emit("scan:started", {});  // no UI context yet: nothing happens
  auto ui = std::make_shared<RecordingUi>();
  a->startup(ui);
  a->emit("scan:done", {base::Json(2)});
  // Two events were emitted and one arrived, so the early one was dropped, not queued for startup
  // to deliver.
  ASSERT_EQ(ui->events.size(), 1u);
  EXPECT_EQ(ui->events[0].first, "scan:done");
  EXPECT_EQ(ui->events[0].second, std::vector<base::Json>{base::Json(2)});
}

TEST(App, CheckPasswordUsesTheSettingsDigest) {
  auto digest = bcryptDigest("open sesame").value();
  auto a = appWithDigest(digest);
  EXPECT_TRUE(a->CheckPassword("open sesame"));
  // A trailing space makes it another password: the input is not trimmed.
  EXPECT_FALSE(a->CheckPassword("open sesame "));
  EXPECT_FALSE(a->CheckPassword(""));
  // A malformed digest or unreadable settings must count as a wrong password, not throw.
  EXPECT_FALSE(appWithDigest("not a digest")->CheckPassword("open sesame"));
  auto failing = NewApp([] { return base::Result<platform::Settings>(base::fail("unreadable")); });
  EXPECT_FALSE(failing->CheckPassword("open sesame"));
}

TEST(App, DialWithoutAdminPasswordFailsBeforeAnyTraffic) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/fixdesk-app-XXXXXX";
  std::filesystem::path dir = ::mkdtemp(tmpl);
  ::unsetenv("FIXDESK_ADMIN_PASSWORD");
  auto dial = sshDialer([] { return base::Result<platform::Settings>(platform::Settings{"velorinadmin", ""}); }, dir);
  auto conn = dial("127.0.0.1:1");
  ASSERT_FALSE(conn);
  // The text tells the missing password apart from a refused connection, which would also give an
  // error.
  EXPECT_NE(conn.error().message().find("no admin password"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A session that lives until it is closed.
class OpenUntilClosed : public ssh::LiveSession {
 public:
  base::Result<void> Close() override {
    // Closing the channel is this fake's only sign that the session has ended.
    output_.close();
    return {};
  }
  base::Channel<std::string>& Output() override { return output_; }
  base::Result<void> Resize(int, int) override { return {}; }
  base::Result<void> Write(const std::string&) override { return {}; }

 private:
  base::Channel<std::string> output_;
};

TEST(App, ShutdownClosesLiveSessions) {
  auto a = appWithDigest("");
  // Both callbacks refer to these locals, so the waits below also keep them alive until the
  // callbacks have fired.
  base::Signal termExited, logsExited;
  a->sessions->Open("term", std::make_shared<OpenUntilClosed>(), nullptr,
                    [&](const std::string&) { termExited.fire(); });
  a->sessions->Open("logs", std::make_shared<OpenUntilClosed>(), nullptr,
                    [&](const std::string&) { logsExited.fire(); });
  a->shutdown();
  EXPECT_TRUE(termExited.wait(base::Context::background()));
  EXPECT_TRUE(logsExited.wait(base::Context::background()));
  EXPECT_FALSE(a->sessions->Write("term-1", "x"));
}

TEST(App, ListDevicesIsTheRegistrySorted) {
  auto a = appWithDigest("");
  // Added in reverse, so that insertion order would fail the check.
  a->registry->Upsert(device::Device{.Serial = "B"});
  a->registry->Upsert(device::Device{.Serial = "A"});
  auto list = a->ListDevices();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Serial, "A");
}

}  // namespace
}  // namespace fixdesk::app
