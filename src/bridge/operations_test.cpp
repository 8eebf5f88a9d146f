#include "bridge/operations.h"

#include <gtest/gtest.h>

#include "app/password.h"

namespace fixdesk::bridge {
namespace {

using base::Json;

TEST(Operations, PageOperationsThroughTheTable) {
  auto digest = app::bcryptDigest("pw").value();
  auto a = app::NewApp([digest] { return base::Result<platform::Settings>(platform::Settings{"u", digest}); });
  a->registry->Upsert(device::Device{.Serial = "SN1"});
  auto table = operationsOf(*a);
  EXPECT_EQ(table.call("CheckPassword", Json::array({"pw"})).value(), true);
  EXPECT_EQ(table.call("CheckPassword", Json::array({"pw "})).value(), false);
  auto list = table.call("ListDevices", Json::array()).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["serial"], "SN1");
  EXPECT_EQ(list[0]["addresses"], Json::array());
}

TEST(Operations, PrivateOperationsAreNotCallable) {
  auto a = app::NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  auto table = operationsOf(*a);
  for (std::string hidden : {"startup", "shutdown", "emit", "connFor", "uiContext"}) {
    EXPECT_FALSE(table.call(hidden, Json::array())) << hidden;
  }
}

}  // namespace
}  // namespace fixdesk::bridge
