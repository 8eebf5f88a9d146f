#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/channel.h"

namespace fixdesk::app::testing {

// A live session whose output the test feeds; Close ends its output once.
class FakeLiveSession final : public ssh::LiveSession {
 public:
  base::Result<void> Close() override {
    if (!closed_.exchange(true)) out_.close();
    return {};
  }
  base::Channel<std::string>& Output() override { return out_; }
  base::Result<void> Resize(int columns, int rows) override {
    std::lock_guard lock(mu);
    sizes.emplace_back(columns, rows);
    return {};
  }
  base::Result<void> Write(const std::string& bytes) override {
    if (onWrite) onWrite(bytes);
    std::lock_guard lock(mu);
    written.push_back(bytes);
    return {};
  }
  void feed(std::string chunk) { out_.send(base::Context::background(), std::move(chunk)); }

  std::function<void(const std::string&)> onWrite;  // runs before the write is recorded
  std::mutex mu;
  std::vector<std::string> written;        // guarded by mu
  std::vector<std::pair<int, int>> sizes;  // guarded by mu

 private:
  std::atomic<bool> closed_ = false;
  base::Channel<std::string> out_{64};
};

// The window's side: a save dialog that answers with a set path, a folder dialog with a set folder
// (empty: cancelled) or error.
class FakeUi final : public platform::UiContext {
 public:
  void emitEvent(const std::string&, const std::vector<base::Json>&) override {}
  base::Result<std::string> saveFileDialog(const std::string& title, const std::string& defaultName) override {
    std::lock_guard lock(mu);
    asked.emplace_back(title, defaultName);
    return answer;
  }
  base::Result<std::string> chooseFolderDialog(const std::string& title) override {
    std::lock_guard lock(mu);
    asked.emplace_back(title, "");
    return folder;
  }
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> asked;  // guarded by mu: title, default name
  base::Result<std::string> answer = std::string();
  base::Result<std::string> folder = std::string();
};

}  // namespace fixdesk::app::testing
