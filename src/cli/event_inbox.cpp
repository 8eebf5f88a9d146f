/*
 * Passes events from other threads to one reader through a locked queue, builds the app that feeds
 * it, and turns signals into calls on a thread of their own.
 */
#include "cli/event_inbox.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "platform/settings.h"

namespace fixdesk::cli {
namespace {

// Wakes the signal thread when it is to stop; blocked with the others, so only sigwait sees it.
constexpr int kStopSignal = SIGUSR1;

}  // namespace

// Keeps only the first payload value, or null when there is none. The function holds a pointer to
// this inbox, which must outlive its use.
app::EmitFunc EventInbox::emitter() {
  return [this](const std::string& name, const std::vector<base::Json>& payload) {
    post({name, payload.empty() ? base::Json() : payload.front()});
  };
}

void EventInbox::post(Event event) {
  {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  arrived_.notify_one();
}

Event EventInbox::next() {
  std::unique_lock lock(mu_);
  arrived_.wait(lock, [&] { return !events_.empty(); });
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

std::unique_ptr<app::App> newCliApp(EventInbox& inbox) {
  auto a = app::NewApp([] { return platform::loadSettings(platform::configDir()); });
  a->emit = inbox.emitter();
  a->saveDialog = [](const std::string&) -> base::Result<std::string> {
    return base::fail("no save dialog on the command line");
  };
  return a;
}

Interrupts::Interrupts(std::function<void()> onSignal, std::initializer_list<int> signals) {
  sigemptyset(&signals_);
  for (int s : signals) sigaddset(&signals_, s);
  sigaddset(&signals_, kStopSignal);
  // Blocked before the thread starts, which inherits the mask; sigwait needs its signals blocked.
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  thread_ = std::jthread([this, onSignal = std::move(onSignal)] {
    for (;;) {
      int signal = 0;
      if (sigwait(&signals_, &signal) != 0 || signal == kStopSignal) return;
      onSignal();
    }
  });
}

Interrupts::~Interrupts() {
  // Wakes sigwait so that the loop returns; destroying thread_ then joins it.
  pthread_kill(thread_.native_handle(), kStopSignal);
}

void exitNow(int status) {
  // _Exit does not flush streams or run destructors, so buffered output would be lost without
  // this.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace fixdesk::cli
