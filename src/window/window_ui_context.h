#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui_context.h"

namespace fixdesk::window {

// The window's side of the core. Callable from any thread: events and dialogs are carried over to
// the main loop. Events wait there until the page says it listens.
class WindowUiContext final : public platform::UiContext, public std::enable_shared_from_this<WindowUiContext> {
 public:
  explicit WindowUiContext(GMainContext* mainLoop);

  void emitEvent(const std::string& name, const std::vector<base::Json>& payload) override;
  base::Result<std::string> saveFileDialog(const std::string& title, const std::string& defaultName) override;

  // Main thread only.
  void attach(GtkWindow* window, WebKitWebView* view);
  void pageLoading();  // a new page has no listeners yet
  void pageListening();
  void detach();  // the window is gone: events are dropped, waiting dialogs give up

 private:
  struct DialogRequest;

  void onMainLoop(std::function<void()> work);
  void deliver(std::string script);
  base::Result<std::string> runDialog(const std::string& title, const std::string& defaultName);

  GMainContext* mainLoop_;
  // Main-thread state.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool listening_ = false;
  std::deque<std::string> waiting_;

  std::mutex mu_;
  std::condition_variable dialogDone_;
  bool closed_ = false;  // guarded by mu_
};

}  // namespace fixdesk::window
