#pragma once

// A device API on 127.0.0.1 for tests: each path answers with a configured status and body,
// optionally after a delay or never (until the server stops). Requests are recorded in order.

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/signal.h"

namespace fixdesk::netscan::testing {

struct Reply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};
  bool silent = false;  // never answers while the server runs
};

inline Reply ok(std::string body) {
  return Reply{200, std::move(body), {}, false};
}
inline Reply status(int code, std::string body = "") {
  return Reply{code, std::move(body), {}, false};
}
inline Reply silent() {
  return Reply{200, "", {}, true};
}
inline Reply slow(std::chrono::milliseconds delay, std::string body) {
  return Reply{200, std::move(body), delay, false};
}

inline std::string systemInfoBody(const std::string& serial, const std::string& model = "Velorin V1",
                                  const std::string& version = "4.2.0-3-x", const std::string& tag = "master") {
  return R"({"device":{"pretty_model_name":")" + model + R"(","pretty_serial_number":")" + serial +
         R"("},"software":{"version":")" + version + R"(","tag":")" + tag + R"("}})";
}

class FakeDevice {
 public:
  explicit FakeDevice(const std::string& serial = "SN-TEST") {
    set("/system/info", ok(systemInfoBody(serial)));
    set("/network/status", ok(R"([{"code":"eth0","mac":"02:00:00:00:00:01"}])"));
    set("/recovery/status", ok(R"({"in_progress":false})"));
    set("/health-check/status", ok(R"({"in_progress":false})"));
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Connections wait in the listen backlog until the loop accepts them.
    thread_ = std::jthread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost; the server offers no way to await it.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeDevice() {
    release_.fire();
    server_.stop();
  }
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mu_);
    replies_[path] = std::move(reply);
  }
  // The address as the tests' baseURL reads it: host and port.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req.path);
      auto it = replies_.find(req.path);
      if (it == replies_.end()) {
        res.status = 404;
        return;
      }
      reply = it->second;
    }
    if (reply.silent) {
      release_.wait(base::Context::background());
      return;
    }
    if (reply.delay.count() > 0) {
      auto [ctx, cancel] = base::withTimeout(base::Context::background(), reply.delay);
      release_.wait(ctx);
    }
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  }

  httplib::Server server_;
  int port_ = 0;
  base::Signal release_;
  mutable std::mutex mu_;
  std::map<std::string, Reply> replies_;  // guarded by mu_
  std::vector<std::string> requests_;     // guarded by mu_
  std::jthread thread_;
};

// An address of this machine that refuses connections: a fake device's, once it has gone.
inline std::string refusedAddress() {
  FakeDevice gone;
  return gone.address();
}

}  // namespace fixdesk::netscan::testing
