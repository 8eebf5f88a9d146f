// `fixdesk --serve` as a test sees it, with a table of one operation that never returns ("Block") and
// one live session that says when it is closed. It ends as the real entry point does; see
// browser_mode_test.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "app/app.h"
#include "bridge/dispatcher.h"
#include "session/manager.h"
#include "session/testing/says_when_closed.h"
#include "shell/browser_mode.h"

namespace {

using namespace fixdesk;

using session::testing::SaysWhenClosed;

}  // namespace

int main() {
  shell::StopSignals stopSignals;
  app::App app;
  app.sessions = std::make_shared<session::Manager>();
  app.sessions->Open("term", std::make_shared<SaysWhenClosed>(), nullptr, nullptr);
  bridge::Dispatcher calls;
  calls.bind("Block", std::function([] {
               std::printf("blocked\n");
               std::fflush(stdout);
               std::promise<void> never;
               never.get_future().wait();
             }));
  shell::BrowserMode browser(app, calls);
  auto url = browser.start({.token = "harness"});
  if (!url) {
    std::printf("Error: %s\n", url.error().message().c_str());
    return 1;
  }
  std::printf("%s\n", url->c_str());
  std::fflush(stdout);
  stopSignals.wait();
  browser.stop();
  std::fflush(nullptr);
  std::_Exit(0);
}
