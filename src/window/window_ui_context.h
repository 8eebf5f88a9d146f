#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui_context.h"
#include "shell/event_queue.h"

namespace fixdesk::window {

// The window's side of the core. Callable from any thread: events and dialogs are carried over to
// the main loop. Events pass through one EventQueue (its policy is at the top of
// shell/event_queue.h): they are held there until the page says it listens, and a script handed to
// webkit_web_view_evaluate_javascript keeps its events' bytes counted until its completion callback
// has come. Only the main thread never waits for room, as it is what makes room. A queue given up
// (a page that hung) drops events until a page loads or listens anew, which gets a fresh one.
class WindowUiContext final : public platform::UiContext, public std::enable_shared_from_this<WindowUiContext> {
 public:
  explicit WindowUiContext(GMainContext* mainLoop, shell::EventLimits limits = {});

  void emitEvent(const std::string& name, const std::vector<base::Json>& payload) override;
  base::Result<std::string> saveFileDialog(const std::string& title, const std::string& defaultName) override;
  base::Result<std::string> chooseFolderDialog(const std::string& title) override;

  // Main thread only.
  void attach(GtkWindow* window, WebKitWebView* view);
  void pageLoading();  // a new page has no listeners yet
  void pageListening();
  void detach();  // the window is gone: events are dropped, waiting emitters and dialogs give up

 private:
  struct DialogRequest;

  void onMainLoop(std::function<void()> work);
  void postPump();
  void pump();  // main thread: hands the queued events to the page
  std::shared_ptr<shell::EventQueue> queue();
  void renewQueueIfGivenUp();
  // A file chooser on the main loop, run from any thread; its path, empty when cancelled.
  base::Result<std::string> fileChooser(const std::string& title, GtkFileChooserAction action,
                                        const std::string& defaultName);
  base::Result<std::string> runDialog(const std::string& title, GtkFileChooserAction action,
                                      const std::string& defaultName);

  GMainContext* mainLoop_;
  const shell::EventLimits limits_;
  // Main-thread state.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool listening_ = false;

  std::atomic<bool> pumpPosted_{false};
  std::mutex mu_;
  std::condition_variable dialogDone_;
  std::shared_ptr<shell::EventQueue> events_;  // guarded by mu_; null once the window is gone
  bool closed_ = false;                        // guarded by mu_
};

}  // namespace fixdesk::window
