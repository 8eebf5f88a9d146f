/*
 * Answers the core's UI calls where there is no native dialog: events pass straight to the shared
 * hub, and both save questions are settled from one fixed folder without waiting for anyone.
 */
#include "shell/browser_ui_context.h"

#include <fmt/format.h>

#include "platform/unique_file.h"

namespace fixdesk::shell {

BrowserUiContext::BrowserUiContext(std::shared_ptr<EventHub> events, std::filesystem::path saveDir)
    : events_(std::move(events)), saveDir_(std::move(saveDir)) {}

void BrowserUiContext::emitEvent(const std::string& name, const std::vector<base::Json>& payload) {
  events_->publish(name, payload);
}

base::Result<std::string> BrowserUiContext::saveFileDialog(const std::string&, const std::string& defaultName) {
  return platform::createUniqueFile(saveDir_, defaultName);
}

// Every bundle of a batch goes to the one save folder.
base::Result<std::string> BrowserUiContext::chooseFolderDialog(const std::string&) {
  // This makes the path absolute against the working directory without checking that the folder
  // exists.
  std::error_code ec;
  auto dir = std::filesystem::absolute(saveDir_, ec);
  if (ec) return base::fail(fmt::format("save folder {}: {}", saveDir_.string(), ec.message()));
  return dir.string();
}

}  // namespace fixdesk::shell
