#pragma once

// The application object against one simulated appliance of the test bed: a real App with a config
// folder of its own and the bed's admin password. Start through `scripts/lan exec`. Each test puts
// its appliance back as it was (address and state).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/fakes_test_util.h"
#include "appliance-sim/testing/bed.h"
#include "platform/admin_password.h"
#include "platform/settings.h"

namespace fixdesk::app::testing {

inline constexpr const char* kBedAdminPassword = "velorin-test-1";  // what scripts/lan gives the appliances

class AppLanTest : public ::testing::Test {
 protected:
  explicit AppLanTest(int appliance) : appliance_(appliance) {}

  void SetUp() override {
    using namespace std::chrono_literals;
    auto bed = sim::testing::Bed::fromEnvironment();
    if (!bed) GTEST_SKIP() << sim::testing::Bed::kNotInBed;
    bed_ = *bed;
    std::string why;
    ASSERT_TRUE(bed_.onlyBedRoutes(why)) << "refusing to scan: " << why;
    saved_ = bed_.save(appliance_);

    // A config folder of the test's own: fresh known hosts, the bed's admin password.
    char pattern[] = "/tmp/fixdesk-app-lan-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    const auto dir = platform::configDir();
    ASSERT_TRUE(platform::storeAdminPassword(dir, kBedAdminPassword));
    app_ = NewApp([dir] { return platform::loadSettings(dir); });
    app_->emit = events_.func();
  }

  void TearDown() override {
    using namespace std::chrono_literals;
    if (saved_.empty()) return;
    app_.reset();
    // A recovery the test left running on the appliance would refuse the next one.
    sim::testing::pollUntil(
        [&] {
          auto status = sim::testing::Bed::get(address(), "/recovery/status");
          return status && !status->value("in_progress", false);
        },
        15s);
    bed_.restore(appliance_, saved_);
    std::filesystem::remove_all(home_);
  }

  std::string address() const { return bed_.home(appliance_); }
  std::string key() const { return sim::testing::Bed::serial(appliance_); }

  // Connected, with the version the connection read.
  void connect() {
    auto d = app_->ConnectManual(address());
    ASSERT_TRUE(d) << d.error().message();
    ASSERT_EQ(d->Serial, key());
    EXPECT_TRUE(d->Connected);
    EXPECT_FALSE(waitForDevice([](const base::Json& d) { return d["version"] == "3"; }).is_null());
    events_.clear();
  }

  base::Json waitForDevice(const std::function<bool(const base::Json&)>& match) {
    return events_.waitFor("device:updated", std::chrono::seconds(10),
                           [&](const base::Json& d) { return d["serial"] == key() && match(d); });
  }

  const int appliance_;
  sim::testing::Bed bed_;
  std::string saved_, home_;
  RecordingEmit events_;
  std::unique_ptr<App> app_;  // last: its background tasks use everything above
};

}  // namespace fixdesk::app::testing
