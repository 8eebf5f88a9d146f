#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

namespace fixdesk::ssh::testing {

// Output gathered from another thread, which a test can wait on.
class Collector {
 public:
  void append(std::string_view bytes) {
    std::lock_guard lock(mu_);
    text_.append(bytes);
    cv_.notify_all();
  }
  void end() {
    std::lock_guard lock(mu_);
    ++ends_;
    cv_.notify_all();
  }
  // True once the text holds needle (searched from `from`), false at the time limit.
  bool waitFor(std::string_view needle, std::size_t from = 0, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return text_.find(needle, from) != std::string::npos; });
  }
  bool waitEnd(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return ends_ > 0; });
  }
  std::string text() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  int ends() const {
    std::lock_guard lock(mu_);
    return ends_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;  // guarded by mu_
  int ends_ = 0;      // guarded by mu_
};

}  // namespace fixdesk::ssh::testing
