/*
 * Carries events and file dialogs from other threads to the GTK main loop. An emitted event is
 * queued as JSON text; a pump posted to the loop packs queued events into scripts for the page,
 * and each script's completion callback gives its bytes back to the queue. A dialog asked for off
 * the main thread is posted the same way while its caller waits on a condition variable. Both need
 * attach first, events also need pageListening, and detach ends the waits. The mutex guards the
 * queue pointer, the closed flag and dialog results; window, view and listening flag belong to the
 * main thread.
 */
#include "window/window_ui_context.h"

#include <chrono>
#include <functional>

#include "window/gobject_ptr.h"

namespace fixdesk::window {

// Shared by the waiting caller and the posted work: a caller that gives up at detach leaves the
// work something valid to write to.
struct WindowUiContext::DialogRequest {
  bool done = false;  // guarded by mu_ of the context
  base::Result<std::string> path = std::string();
};

namespace {

using namespace std::chrono_literals;

// Events go to the page in scripts of about this size: few round trips for fast output.
constexpr std::size_t kScriptBytes = 256 * 1024;

// ASCII-only JSON is a valid script literal whatever the texts hold.
std::string scriptLiteral(const base::Json& j) {
  return base::jsonText(j, true);
}

// One script on its way to the page: its bytes are room again once WebKit says it ran (or failed).
struct Delivery {
  // The queue the bytes were taken from. After a renewal the context holds another one, whose
  // count they must not change.
  std::shared_ptr<shell::EventQueue> queue;
  std::size_t bytes;
};

void onEvaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(value);
  }
  if (error) g_error_free(error);
  delivery->queue->delivered(delivery->bytes);
}

}  // namespace

WindowUiContext::WindowUiContext(GMainContext* mainLoop, shell::EventLimits limits)
    : mainLoop_(mainLoop), limits_(limits), events_(std::make_shared<shell::EventQueue>(limits)) {}

void WindowUiContext::onMainLoop(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: that runs at once on the main thread and
  // would overtake work queued earlier from other threads.
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where steady redrawing could hold events and dialogs
  // back.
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

// Returns a shared copy so that push can block without holding mu_, which detach needs before it
// can close the queue.
std::shared_ptr<shell::EventQueue> WindowUiContext::queue() {
  std::lock_guard lock(mu_);
  return events_;
}

void WindowUiContext::emitEvent(const std::string& name, const std::vector<base::Json>& payload) {
  auto events = queue();
  if (!events) return;
  bool mayWait = !g_main_context_is_owner(mainLoop_);
  if (events->push(shell::Event{name, scriptLiteral(base::Json(payload))}, mayWait)) postPump();
}

void WindowUiContext::postPump() {
  // Only the caller that turns the flag from false to true posts: 100 events emitted before the
  // pump runs cost one pump.
  if (!pumpPosted_.exchange(true)) onMainLoop([self = shared_from_this()] { self->pump(); });
}

void WindowUiContext::pump() {
  // Cleared before the queue is read, so an event pushed after the last take posts a new pump.
  // Cleared at the end, it could leave that event queued with no pump to come.
  pumpPosted_ = false;
  if (!view_ || !listening_) return;
  auto events = queue();
  if (!events) return;
  for (auto batch = events->take(0ms, kScriptBytes); !batch.empty(); batch = events->take(0ms, kScriptBytes)) {
    std::string script = "(function(f){if(!f)return;";
    std::size_t bytes = 0;
    for (const auto& e : batch) {
      // The data is already a literal made by emitEvent; only the name is encoded here. An event
      // "log" with the payload "a" becomes f("log",["a"]);
      script += "f(" + scriptLiteral(e.name) + "," + e.data + ");";
      bytes += shell::EventQueue::bytesOf(e);
    }
    script += "})(window.__fixdeskEvent)";
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, onEvaluated, new Delivery{events, bytes});
  }
}

// An open queue keeps its events. After detach the pointer is null and stays null, so a late page
// signal cannot bring the queue back.
void WindowUiContext::renewQueueIfGivenUp() {
  std::lock_guard lock(mu_);
  if (events_ && events_->closed()) events_ = std::make_shared<shell::EventQueue>(limits_);
}

void WindowUiContext::attach(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
}

void WindowUiContext::pageLoading() {
  listening_ = false;
  renewQueueIfGivenUp();
}

void WindowUiContext::pageListening() {
  listening_ = true;
  renewQueueIfGivenUp();
  pump();
}

void WindowUiContext::detach() {
  window_ = nullptr;
  view_ = nullptr;
  std::shared_ptr<shell::EventQueue> events;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    events = std::move(events_);
  }
  if (events) events->close();
  dialogDone_.notify_all();
}

base::Result<std::string> WindowUiContext::saveFileDialog(const std::string& title, const std::string& defaultName) {
  return fileChooser(title, GTK_FILE_CHOOSER_ACTION_SAVE, defaultName);
}

base::Result<std::string> WindowUiContext::chooseFolderDialog(const std::string& title) {
  return fileChooser(title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "");
}

base::Result<std::string> WindowUiContext::fileChooser(const std::string& title, GtkFileChooserAction action,
                                                       const std::string& defaultName) {
  // Waiting here for posted work would block the very loop that has to run it.
  if (g_main_context_is_owner(mainLoop_)) return runDialog(title, action, defaultName);
  auto request = std::make_shared<DialogRequest>();
  onMainLoop([self = shared_from_this(), request, title, action, defaultName] {
    auto path = self->runDialog(title, action, defaultName);
    {
      std::lock_guard lock(self->mu_);
      request->done = true;
      request->path = std::move(path);
    }
    self->dialogDone_.notify_all();
  });
  std::unique_lock lock(mu_);
  dialogDone_.wait(lock, [&] { return request->done || closed_; });
  // A dialog that finished before the close still returns its path, since done is looked at first.
  if (!request->done) return base::fail("the window was closed");
  return request->path;
}

base::Result<std::string> WindowUiContext::runDialog(const std::string& title, GtkFileChooserAction action,
                                                     const std::string& defaultName) {
  // Posted work may get its turn only after detach has cleared the window.
  if (!window_) return base::fail("the window was closed");
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GObjectPtr<GtkFileChooserNative> chooser(
      gtk_file_chooser_native_new(title.c_str(), window_, action, save ? "_Save" : "_Select", "_Cancel"));
  auto* files = GTK_FILE_CHOOSER(chooser.get());
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_current_name(files, defaultName.c_str());
  }
  // This runs a nested main loop, so pumps and even detach can happen while the dialog is open.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT) return std::string();
  GCharPtr path(gtk_file_chooser_get_filename(files));
  return path ? std::string(path.get()) : std::string();
}

}  // namespace fixdesk::window
