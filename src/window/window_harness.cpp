// The window as window_test sees it: the real runWindow with the embedded page, a table of one
// operation that never returns ("Block") and one live session that says when it is closed. It ends
// as the real entry point does. The harness drives the page itself through the window's web view:
//   window_harness exit    the page calls Block, then the window is closed while the call blocks;
//   window_harness flood   the page is kept busy for a while as session output pours in; the
//                          output emitted meanwhile, and what the page received in the end, are printed.
//   window_harness save DIR  the page calls SaveLog twice; the native save dialog that opens is
//                          answered as a user would: first with a name of its own in DIR (the
//                          working folder, where the dialog starts), then with Cancel. The dialog's title and proposed name, and each call's
//                          answer, are printed.
//   window_harness crash   the page's web process is killed; the text shown in its place is printed,
//                          its Reload button pressed, and the page's return printed.
//   window_harness fail    the page calls an operation that fails with bytes that are not UTF-8 in its
//                          error; the page's answer is printed.
//   window_harness leave   the view is sent to a file, as a file dropped on it is; any other page the view starts to load
//                          within 2 s is printed, then the view's address.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "base/json.h"
#include "bridge/dispatcher.h"
#include "session/manager.h"
#include "session/testing/says_when_closed.h"
#include "shell/event_queue.h"
#include "window/gobject_ptr.h"
#include "window/window.h"

namespace {

using namespace fixdesk;
using Clock = std::chrono::steady_clock;

constexpr int kFreezeMs = 2000;
constexpr int kFrozenCheckMs = 1500;  // well inside the freeze
constexpr int kChunks = 300;
constexpr std::size_t kChunkBytes = 48 * 1024;

using session::testing::SaysWhenClosed;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Harness {
  std::string mode;
  app::App app;
  bridge::Dispatcher calls;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::jthread flood;
  std::atomic<std::size_t> emitted = 0;
  std::atomic<bool> floodDone = false;
  Clock::time_point floodStart, floodEnd;
  std::size_t total = 0;
  bool crashed = false;
};

// Runs on the main loop.
void later(int ms, std::function<void()> work) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run(Harness& h, const std::string& script, std::function<void(JSCValue*)> done = nullptr) {
  auto* callback = new std::function<void(JSCValue*)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      h.view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(JSCValue*)>> done(static_cast<std::function<void(JSCValue*)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (error) g_error_free(error);
        if (*done) (*done)(value);
        if (value) g_object_unref(value);
      },
      callback);
}

void closeWindow(Harness& h) {
  say("closing");
  gtk_window_close(h.window);
}

void checkReceived(Harness& h) {
  run(h, "window.__received", [&h](JSCValue* value) {
    double received = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : -1;
    if (h.floodDone && received == static_cast<double>(h.total)) {
      auto ms = std::chrono::duration<double, std::milli>(Clock::now() - h.floodStart).count();
      say("received=" + std::to_string(static_cast<std::size_t>(received)) + " total=" + std::to_string(h.total) +
          " ms=" + std::to_string(static_cast<long>(ms)));
      closeWindow(h);
    } else if (Clock::now() - h.floodStart > std::chrono::seconds(30)) {
      say("received=" + std::to_string(static_cast<long long>(received)) + " total=" + std::to_string(h.total) +
          " (gave up waiting)");
      closeWindow(h);
    } else {
      later(20, [&h] { checkReceived(h); });
    }
  });
}

void startFlood(Harness& h) {
  run(h,
      "window.__received = 0; window.__fixdeskEvent = (name, payload) => {"
      " if (name === 'term:data:term-1') window.__received += payload[0].length; };");
  run(h, "{ const end = Date.now() + " + std::to_string(kFreezeMs) + "; while (Date.now() < end) {} }");
  h.total = kChunks * kChunkBytes;
  h.floodStart = Clock::now();
  auto ui = h.app.uiContext();
  h.flood = std::jthread([&h, ui] {
    for (int i = 0; i < kChunks; ++i) {
      ui->emitEvent("term:data:term-1", {std::string(kChunkBytes, static_cast<char>('A' + i % 26))});
      h.emitted += kChunkBytes;
    }
    h.floodDone = true;
  });
  later(kFrozenCheckMs, [&h] {
    say("frozen_emitted=" + std::to_string(h.emitted.load()) + " room=" + std::to_string(shell::EventLimits{}.room));
    checkReceived(h);
  });
}

// The page's call of an operation; its answer lands in window.__answer.
void callOperation(Harness& h, const std::string& name, const base::Json& args) {
  run(h, "window.__answer = undefined; window.webkit.messageHandlers.bridge.postMessage(JSON.stringify("
         "{name: " + base::Json(name).dump() + ", args: " + args.dump() + "})).then(() => window.__answer = 'ok',"
         " (e) => window.__answer = 'error ' + (e && e.message !== undefined ? e.message : e));");
}

void whenAnswered(Harness& h, std::function<void(const std::string&)> then) {
  run(h, "window.__answer", [&h, then](JSCValue* value) {
    if (value && jsc_value_is_string(value)) {
      window::GCharPtr answer(jsc_value_to_string(value));
      return then(answer.get());
    }
    later(20, [&h, then] { whenAnswered(h, then); });
  });
}

GtkDialog* shownFileDialog() {
  GtkDialog* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_DIALOG(l->data);
  }
  g_list_free(toplevels);
  return found;
}

// The answer is given again until that dialog has closed: one that comes while the dialog is still
// being set up is ignored by it.
void answerUntilClosed(std::shared_ptr<window::GObjectPtr<GtkDialog>> dialog, bool accept) {
  if (!gtk_widget_get_visible(GTK_WIDGET(dialog->get()))) return;
  gtk_dialog_response(dialog->get(), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  later(50, [dialog, accept] { answerUntilClosed(dialog, accept); });
}

// A user's answer to the save dialog, once it shows: accepted with a name of its own in the working
// folder, or cancelled.
void answerDialog(bool accept) {
  GtkDialog* shown = shownFileDialog();
  if (!shown) return later(20, [accept] { answerDialog(accept); });
  auto* chooser = GTK_FILE_CHOOSER(shown);
  window::GCharPtr proposed(gtk_file_chooser_get_current_name(chooser));
  say(std::string("dialog title=") + gtk_window_get_title(GTK_WINDOW(shown)) + " name=" + proposed.get());
  if (accept) gtk_file_chooser_set_current_name(chooser, "chosen.log");
  answerUntilClosed(std::make_shared<window::GObjectPtr<GtkDialog>>(GTK_DIALOG(g_object_ref(shown))), accept);
}

void startSaves(Harness& h) {
  callOperation(h, "SaveLog", base::Json::array({"first line\nsecond line \u00e9\n"}));
  answerDialog(true);
  whenAnswered(h, [&h](const std::string& answer) {
    say("accepted=" + answer);
    callOperation(h, "SaveLog", base::Json::array({"not wanted\n"}));
    answerDialog(false);
    whenAnswered(h, [&h](const std::string& answer) {
      say("cancelled=" + answer);
      closeWindow(h);
    });
  });
}

void startFailure(Harness& h) {
  callOperation(h, "Fail", base::Json::array());
  whenAnswered(h, [&h](const std::string& answer) {
    say("failed=" + answer);
    closeWindow(h);
  });
}

// The processes started under this one, the web engine's among them.
std::vector<pid_t> descendants() {
  std::vector<pid_t> found{::getpid()};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid: the name may hold spaces and parentheses, so read after the last ')'.
      std::istringstream rest(line.substr(line.rfind(')') + 1));
      std::string state;
      pid_t parent = 0;
      if (rest >> state >> parent && parent == found[i]) found.push_back(std::stoi(entry.path().filename()));
    }
  }
  return found;
}

void whenStopped(Harness& h) {
  run(h, "document.querySelector('main[role=alert]') ? document.body.innerText : ''", [&h](JSCValue* value) {
    window::GCharPtr text(value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    if (!text || !*text.get()) return later(20, [&h] { whenStopped(h); });
    std::string shown = text.get();
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    say("stopped=" + shown);
    run(h, "document.activeElement.click()");
  });
}

void crashPage(Harness& h) {
  int killed = 0;
  for (pid_t pid : descendants()) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("WebKitWebProces") && ::kill(pid, SIGKILL) == 0) ++killed;
  }
  say("killed=" + std::to_string(killed));
  whenStopped(h);
}

void onLoadStarted(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED && uri && !std::string_view(uri).starts_with("app://fixdesk/")) say(std::string("left=") + uri);
}

// No event tells that a load never came: it is given the time one would take to start.
void tryToLeave(Harness& h) {
  g_signal_connect(h.view, "load-changed", G_CALLBACK(onLoadStarted), nullptr);
  // As a file dropped on the view sends it.
  webkit_web_view_load_uri(h.view, "file:///");
  later(2000, [&h] {
    say(std::string("uri=") + webkit_web_view_get_uri(h.view));
    closeWindow(h);
  });
}

void onPageListening(WebKitUserContentManager*, JSCValue*, gpointer data) {
  auto& h = *static_cast<Harness*>(data);
  if (h.mode == "leave") return tryToLeave(h);
  if (h.mode == "flood") return startFlood(h);
  if (h.mode == "save") return startSaves(h);
  if (h.mode == "fail") return startFailure(h);
  if (h.mode == "crash") {
    if (!std::exchange(h.crashed, true)) return crashPage(h);
    say("reloaded");
    return closeWindow(h);
  }
  run(h, "window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({name: 'Block', args: []}))");
}

gboolean findWindow(gpointer data) {
  auto& h = *static_cast<Harness*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) {
      h.window = GTK_WINDOW(l->data);
      h.view = WEBKIT_WEB_VIEW(child);
    }
  }
  g_list_free(toplevels);
  if (!h.view) {
    say("no web view");
    std::_Exit(3);
  }
  g_signal_connect(webkit_web_view_get_user_content_manager(h.view), "script-message-received::events",
                   G_CALLBACK(onPageListening), &h);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  auto h = std::make_unique<Harness>();
  h->mode = argc > 1 ? argv[1] : "exit";
  if (h->mode == "save" && (argc < 3 || ::chdir(argv[2]) != 0)) return 2;
  h->app.sessions = std::make_shared<session::Manager>();
  h->app.sessions->Open("term", std::make_shared<SaysWhenClosed>(), nullptr, nullptr);
  h->calls.bind("Block", std::function([harness = h.get()] {
                  say("blocked");
                  g_idle_add(
                      [](gpointer data) -> gboolean {
                        closeWindow(*static_cast<Harness*>(data));
                        return G_SOURCE_REMOVE;
                      },
                      harness);
                  std::promise<void> never;
                  never.get_future().wait();
                }));
  h->calls.bind("Fail", std::function([]() -> base::Result<void> { return base::fail("device returned 500: \xff\xfe"); }));
  h->calls.bind("SaveLog", std::function([harness = h.get()](std::string text) { return harness->app.SaveLog(text); }));
  g_idle_add(findWindow, h.get());
  window::CallWorkers callWorkers;
  if (auto r = window::runWindow(h->app, h->calls, callWorkers, {}); !r) say("Error: " + r.error().message());
  std::fflush(nullptr);
  std::_Exit(0);
}
