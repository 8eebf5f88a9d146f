#include "shell/browser_ui_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace fixdesk::shell {

BrowserUiContext::BrowserUiContext(std::shared_ptr<EventHub> events, std::filesystem::path saveDir)
    : events_(std::move(events)), saveDir_(std::move(saveDir)) {}

void BrowserUiContext::emitEvent(const std::string& name, const std::vector<base::Json>& payload) {
  events_->publish(name, payload);
}

namespace {

constexpr int kMaxNumbered = 999;

// "bundle.tar.gz" numbered 2 is "bundle (2).tar.gz".
std::string numbered(const std::string& name, int n) {
  if (n == 0) return name;
  const auto dot = name.find('.');
  const auto stem = name.substr(0, dot);
  const auto extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return fmt::format("{} ({}){}", stem, n, extension);
}

}  // namespace

// The name comes from the appliance: a plain, visible file name only. The file is created here, so the
// name is taken for the writer and a link planted under it is never followed.
base::Result<std::string> BrowserUiContext::saveFileDialog(const std::string&, const std::string& defaultName) {
  if (defaultName.empty() || defaultName.starts_with('.') ||
      defaultName.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    return base::fail(fmt::format("cannot save a file named {:?}", defaultName));
  }
  std::error_code ec;
  auto dir = std::filesystem::absolute(saveDir_, ec);
  if (ec) return base::fail(fmt::format("save folder {}: {}", saveDir_.string(), ec.message()));
  for (int n = 0; n <= kMaxNumbered; ++n) {
    const auto path = (dir / numbered(defaultName, n)).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return base::fail(fmt::format("cannot save {}: {}", path, std::strerror(errno)));
  }
  return base::fail(fmt::format("cannot save {:?}: every numbered name up to {} is taken", defaultName, kMaxNumbered));
}

}  // namespace fixdesk::shell
