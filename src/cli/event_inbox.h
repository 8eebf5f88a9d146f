#pragma once

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "base/json.h"

namespace fixdesk::cli {

// What the command line hears: the app's events, and its own ("cli:interrupt").
struct Event {
  std::string name;
  base::Json payload;  // null when the event carries none
};

inline constexpr const char* kInterruptEvent = "cli:interrupt";

// The app's events, queued for the command's own thread to take one at a time in order of arrival.
// Emitting never waits for the reader: the app's threads go on at once.
class EventInbox {
 public:
  app::EmitFunc emitter();
  void post(Event event);
  Event next();

 private:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<Event> events_;  // guarded by mu_
};

// A command-line App: the app's events go to the inbox; there is no window and so no dialog.
std::unique_ptr<app::App> newCliApp(EventInbox& inbox);

// The signals (SIGINT and SIGTERM unless told) become calls of onSignal on a thread of its own. They
// are blocked from construction on in this thread and every thread it starts later: make it before
// any thread starts, or block them before.
class Interrupts {
 public:
  explicit Interrupts(std::function<void()> onSignal, std::initializer_list<int> signals = {SIGINT, SIGTERM});
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

 private:
  sigset_t signals_;
  std::jthread thread_;
};

// Ends the process with that status at once: calls that cannot be interrupted (a connection attempt,
// a status read) may still be running on the app's threads, and the command must not wait for them.
[[noreturn]] void exitNow(int status);

}  // namespace fixdesk::cli
