#include "shell/browser_ui_context.h"

#include <fmt/format.h>

namespace fixdesk::shell {

BrowserUiContext::BrowserUiContext(std::shared_ptr<EventHub> events, std::filesystem::path saveDir)
    : events_(std::move(events)), saveDir_(std::move(saveDir)) {}

void BrowserUiContext::emitEvent(const std::string& name, const std::vector<base::Json>& payload) {
  events_->publish(name, payload);
}

base::Result<std::string> BrowserUiContext::saveFileDialog(const std::string&, const std::string& defaultName) {
  // Only the last part of the name: the file stays inside the folder.
  auto name = std::filesystem::path(defaultName).filename();
  if (name.empty() || name == "." || name == "..") {
    return base::fail(fmt::format("cannot save a file named {:?}", defaultName));
  }
  std::error_code ec;
  auto dir = std::filesystem::absolute(saveDir_, ec);
  if (ec) return base::fail(fmt::format("save folder {}: {}", saveDir_.string(), ec.message()));
  return (dir / name).string();
}

}  // namespace fixdesk::shell
