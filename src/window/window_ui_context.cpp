#include "window/window_ui_context.h"

#include <functional>

#include "window/gobject_ptr.h"

namespace fixdesk::window {

struct WindowUiContext::DialogRequest {
  bool done = false;  // guarded by mu_ of the context
  base::Result<std::string> path = std::string();
};

WindowUiContext::WindowUiContext(GMainContext* mainLoop) : mainLoop_(mainLoop) {}

void WindowUiContext::onMainLoop(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: that runs at once on the main thread and
  // would overtake events queued earlier from other threads.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, mainLoop_);
  g_source_unref(source);
}

void WindowUiContext::emitEvent(const std::string& name, const std::vector<base::Json>& payload) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
  }
  // ASCII-only JSON is a valid script literal whatever the texts hold.
  auto json = [](const base::Json& j) { return j.dump(-1, ' ', true, base::Json::error_handler_t::replace); };
  auto script = "window.__fixdeskEvent&&window.__fixdeskEvent(" + json(name) + "," + json(base::Json(payload)) + ")";
  onMainLoop([self = shared_from_this(), script = std::move(script)]() mutable { self->deliver(std::move(script)); });
}

void WindowUiContext::deliver(std::string script) {
  if (!view_) return;
  if (!listening_) {
    waiting_.push_back(std::move(script));
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WindowUiContext::attach(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
}

void WindowUiContext::pageLoading() {
  listening_ = false;
}

void WindowUiContext::pageListening() {
  listening_ = true;
  while (view_ && !waiting_.empty()) {
    auto script = std::move(waiting_.front());
    waiting_.pop_front();
    deliver(std::move(script));
  }
}

void WindowUiContext::detach() {
  window_ = nullptr;
  view_ = nullptr;
  waiting_.clear();
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  dialogDone_.notify_all();
}

base::Result<std::string> WindowUiContext::saveFileDialog(const std::string& title, const std::string& defaultName) {
  if (g_main_context_is_owner(mainLoop_)) return runDialog(title, defaultName);
  auto request = std::make_shared<DialogRequest>();
  onMainLoop([self = shared_from_this(), request, title, defaultName] {
    auto path = self->runDialog(title, defaultName);
    {
      std::lock_guard lock(self->mu_);
      request->done = true;
      request->path = std::move(path);
    }
    self->dialogDone_.notify_all();
  });
  std::unique_lock lock(mu_);
  dialogDone_.wait(lock, [&] { return request->done || closed_; });
  if (!request->done) return base::fail("the window was closed");
  return request->path;
}

base::Result<std::string> WindowUiContext::runDialog(const std::string& title, const std::string& defaultName) {
  if (!window_) return base::fail("the window was closed");
  GObjectPtr<GtkFileChooserNative> chooser(
      gtk_file_chooser_native_new(title.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  auto* files = GTK_FILE_CHOOSER(chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_name(files, defaultName.c_str());
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT) return std::string();
  GCharPtr path(gtk_file_chooser_get_filename(files));
  return path ? std::string(path.get()) : std::string();
}

}  // namespace fixdesk::window
