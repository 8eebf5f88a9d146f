/*
 * Checks what is embedded in the program and how request paths map to it.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace fixdesk::shell {
namespace {

TEST(Assets, AreTheIndexPageAndOneStylesheetScriptAndLogo) {
  std::map<std::string, int> types;
  for (const auto& asset : embeddedAssets()) {
    // findAsset depends on this layout: a file elsewhere would be served, but its absence would be
    // answered with the index page.
    EXPECT_TRUE(asset.path == "/index.html" || asset.path.starts_with("/assets/")) << asset.path;
    EXPECT_FALSE(asset.bytes.empty()) << asset.path;
    ++types[std::string(asset.mimeType)];
  }
  // Comparing the whole map also catches an extra file or an unexpected type.
  EXPECT_EQ(types,
            (std::map<std::string, int>{{"image/png", 1}, {"text/css", 1}, {"text/html", 1}, {"text/javascript", 1}}));
}

TEST(Assets, GiveTheIndexPageForRoutesButNotForMissingAssets) {
  ASSERT_NE(findAsset("/"), nullptr);
  EXPECT_EQ(findAsset("/")->path, "/index.html");
  // No such file is embedded, so the page is given and can handle the route itself.
  EXPECT_EQ(findAsset("/device/VF-1")->path, "/index.html");
  EXPECT_EQ(findAsset("/assets/nothing.js"), nullptr);
  EXPECT_EQ(contentType(*findAsset("/")), "text/html; charset=utf-8");
}

}  // namespace
}  // namespace fixdesk::shell
