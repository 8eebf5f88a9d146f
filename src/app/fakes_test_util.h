#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"

namespace fixdesk::app::testing {

// A command connection that answers every command with one canned output and can play dead.
class FakeConn final : public ssh::Connector, public ssh::AliveConn {
 public:
  explicit FakeConn(std::string addr) : addr_(std::move(addr)) {}
  std::string Addr() const override { return addr_; }
  base::Result<void> Close() override {
    closed = true;
    return {};
  }
  ssh::CommandOutput Exec(const std::string& command) override {
    std::lock_guard lock(mu_);
    commands.push_back(command);
    return answer ? answer(command) : reply;
  }
  ssh::CommandOutput ExecSudo(const std::string& command) override { return Exec(command); }
  ssh::CommandOutput ExecInput(const std::string& command, const std::string& input) override {
    {
      std::lock_guard lock(mu_);
      inputs.push_back(input);
    }
    return Exec(command);
  }
  bool Alive(base::Duration) override { return alive && !closed; }

  std::atomic<bool> closed = false;
  std::atomic<bool> alive = true;
  ssh::CommandOutput reply;
  std::function<ssh::CommandOutput(const std::string& command)> answer;  // else reply
  std::vector<std::string> commands;                                     // guarded by mu_
  std::vector<std::string> inputs;                                       // guarded by mu_; of ExecInput

 private:
  std::mutex mu_;
  std::string addr_;
};

// Records every event; waits for one by name.
class RecordingEmit {
 public:
  EmitFunc func() {
    return [this](const std::string& name, const std::vector<base::Json>& payload) {
      std::lock_guard lock(mu_);
      events_.emplace_back(name, payload.empty() ? base::Json() : payload.front());
      cv_.notify_all();
    };
  }
  // The payload of the first event of that name that matches; waits for it (bounded, so a fault fails
  // the test: null when none came).
  base::Json waitFor(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10),
                     const std::function<bool(const base::Json&)>& match = {}) {
    std::unique_lock lock(mu_);
    base::Json found;
    cv_.wait_for(lock, limit, [&] {
      for (const auto& [n, p] : events_) {
        if (n == name && (!match || match(p))) {
          found = p;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Waits (bounded) until n events of that name came.
  bool waitCount(const std::string& name, std::size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      std::size_t seen = 0;
      for (const auto& e : events_) seen += e.first == name;
      return seen >= n;
    });
  }
  // Waits (bounded) until the payloads of every event of that name so far, in order, satisfy done;
  // those payloads (whatever they are when the limit passes).
  std::vector<base::Json> waitPayloads(const std::string& name, std::chrono::milliseconds limit,
                                       const std::function<bool(const std::vector<base::Json>&)>& done) {
    std::unique_lock lock(mu_);
    std::vector<base::Json> payloads;
    cv_.wait_for(lock, limit, [&] {
      payloads.clear();
      for (const auto& [n, p] : events_)
        if (n == name) payloads.push_back(p);
      return done(payloads);
    });
    return payloads;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.first);
    return out;
  }
  std::size_t count(const std::string& name) {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& e : events_) n += e.first == name;
    return n;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, base::Json>> events_;  // guarded by mu_
};

// Discovery as a test scripts it.
class FakeScanner final : public scanner {
 public:
  base::Result<device::Device> FindDevice(const base::Context& ctx, const device::Device&) override {
    if (searchUntilCancelled) {
      searching.fire();
      base::waitAny({&ctx});
      return base::fail("device not found on the network");
    }
    std::lock_guard lock(mu);
    if (found.empty()) return base::fail("device not found on the network");
    auto d = found.front();
    if (found.size() > 1) found.pop_front();
    return d;
  }
  base::Result<device::Device> ProbeAddr(const base::Context&, const std::string& address) override {
    std::lock_guard lock(mu);
    auto it = probes.find(address);
    if (it == probes.end()) return base::fail("host unreachable");
    return it->second;
  }
  netscan::DeviceStream Scan(const base::Context&) override {
    auto stream = std::make_shared<base::Channel<device::Device>>(100);
    std::lock_guard lock(mu);
    for (auto d : scanned) (void)stream->trySend(d);
    stream->close();
    return stream;
  }

  std::mutex mu;
  std::deque<device::Device> found;              // guarded by mu
  std::map<std::string, device::Device> probes;  // guarded by mu
  std::vector<device::Device> scanned;           // guarded by mu
  // When set, a search goes on until its context ends, as one does while the device stays away.
  std::atomic<bool> searchUntilCancelled = false;
  base::Signal searching;  // a search has begun
};

}  // namespace fixdesk::app::testing
