#include "window/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_parse.h"
#include "bridge/arguments.h"
#include "shell/assets.h"
#include "window/call_workers.h"
#include "window/gobject_ptr.h"
#include "window/window_ui_context.h"

namespace fixdesk::window {
namespace {

constexpr const char* kTitle = "Velorin Fixdesk";
// The name of the installed desktop entry and icon: desktop shells match the window to its launcher by
// the program name (the X11 window class and the Wayland app id are made from it).
constexpr const char* kAppId = "com.velorin.Fixdesk";
constexpr int kWidth = 1100;
constexpr int kHeight = 800;
constexpr GdkRGBA kBackground{27 / 255.0, 38 / 255.0, 54 / 255.0, 1.0};
constexpr const char* kScheme = "app";
constexpr const char* kPageUri = "app://fixdesk/";

// Everything the GTK callbacks need, handed to them as user_data; lives on runWindow's stack.
struct Shell {
  app::App& app;
  const bridge::Dispatcher& calls;
  std::shared_ptr<WindowUiContext> ui;
  bool automation;
  GtkWidget* window = nullptr;    // owned by GTK until destroyed
  WebKitWebView* view = nullptr;  // owned by the window
  CallWorkers& workers;
  bool pageLoaded = false;  // a page was shown before: a new load replaces it
};

void serveAsset(WebKitURISchemeRequest* request, gpointer) {
  const shell::Asset* asset = shell::findAsset(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes are static: the stream borrows them.
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size())));
  webkit_uri_scheme_response_set_content_type(response.get(), shell::contentType(*asset).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The page's own origin may show desktop notifications: long work that ended while the user looked
// elsewhere.
void onInitializeNotificationPermissions(WebKitWebContext* context, gpointer) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(kPageUri);
  GList* allowed = g_list_prepend(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

// A call's answer, carried from its worker back to the main loop.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;  // referenced
  bridge::CallResult result;
};

gboolean answer(gpointer data) {
  auto* r = static_cast<Reply*>(data);
  if (r->result) {
    auto json = base::jsonText(*r->result);
    GObjectPtr<JSCValue> value(jsc_value_new_string(r->js, json.c_str()));
    webkit_script_message_reply_return_value(r->reply, value.get());
  } else {
    // The engine takes a text that is not UTF-8 for no error at all, and the call would succeed.
    webkit_script_message_reply_return_error_message(r->reply, base::withValidUtf8(r->result.error().text).c_str());
  }
  return G_SOURCE_REMOVE;
}

void dropReply(gpointer data) {
  auto* r = static_cast<Reply*>(data);
  webkit_script_message_reply_unref(r->reply);
  g_object_unref(r->js);
  delete r;
}

// The page posts {"name": operation, "args": [...]} as text; the promise resolves with the result as
// JSON text or rejects with the error text.
gboolean onCall(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  GCharPtr text(jsc_value_to_string(message));
  // Within the bounds browser mode keeps: a value nested without end is neither built nor copied (a
  // copy recurses once per level).
  auto parsed = base::parseJson(text ? text.get() : "", {.maxDepth = bridge::kMaxDepth + 1});
  if (!parsed) {
    webkit_script_message_reply_return_error_message(reply, parsed.error().message().c_str());
    return TRUE;
  }
  base::Json call = std::move(*parsed);
  if (!call.is_object() || !call.contains("name") || !call["name"].is_string() || !call.contains("args")) {
    webkit_script_message_reply_return_error_message(reply, "a call must be {\"name\": text, \"args\": [...]}");
    return TRUE;
  }
  auto* r = new Reply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                      base::Json(nullptr)};
  shell->workers.run([calls = &shell->calls, name = call["name"].get<std::string>(), args = call["args"], r] {
    r->result = calls->call(name, args);
    g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, answer, r, dropReply);
  });
  return TRUE;
}

void onListening(WebKitUserContentManager*, JSCValue*, gpointer data) {
  static_cast<Shell*>(data)->ui->pageListening();
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* shell = static_cast<Shell*>(data);
  shell->ui->pageLoading();
  // A new page (a reload from the context menu, say) never reads the sessions the one before opened:
  // they end, as when the window closes.
  if (std::exchange(shell->pageLoaded, true)) shell->app.shutdown();
}

// The view shows the program's own page and nothing else: a file or link dropped on it, or a page
// that sent it elsewhere, would be handed every bound operation. No page opens new windows.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && std::string_view(uri).starts_with(kPageUri)) return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Shown in place of a page whose web process died, which would otherwise leave the window blank.
std::string stoppedPage(WebKitWebProcessTerminationReason reason) {
  const char* cause = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API            ? "was ended"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                            : "crashed";
  return std::string(R"html(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Page stopped</title>
<style>
body{margin:0;min-height:100vh;display:grid;place-items:center;background:#1b2636;color:#f1f5f9;font:16px system-ui,sans-serif}
main{max-width:32rem;padding:2rem;text-align:center}
button{font:inherit;padding:.5rem 1.25rem;border:0;border-radius:.5rem;background:#f1f5f9;color:#1b2636;cursor:pointer}
button:focus-visible{outline:3px solid #93c5fd;outline-offset:3px}
</style></head><body><main role="alert"><h1>The page stopped</h1><p>The window's web process )html") +
         cause + R"html(. Reloading starts the page again; operations running on appliances go on.</p>
<button autofocus onclick="location.replace(')html" + kPageUri + R"html(')">Reload</button></main></body></html>)html";
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  webkit_web_view_load_alternate_html(view, stoppedPage(reason).c_str(), kPageUri, nullptr);
}

void onDestroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->ui->detach();
  shell->view = nullptr;
  shell->app.shutdown();
  gtk_main_quit();
}

void onViewClose(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) gtk_widget_destroy(shell->window);
}

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "fixdesk");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), data);
}

}  // namespace

base::Result<> runWindow(app::App& app, const bridge::Dispatcher& calls, CallWorkers& callWorkers,
                         const WindowOptions& options) {
  g_set_prgname(kAppId);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return base::fail(display && *display ? "cannot open display " + std::string(display)
                                          : "no display (DISPLAY is not set)");
  }
  Shell shell{.app = app,
              .calls = calls,
              .ui = std::make_shared<WindowUiContext>(g_main_context_default()),
              .automation = options.automation,
              .workers = callWorkers};

  GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
  webkit_web_context_register_uri_scheme(context.get(), kScheme, serveAsset, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context.get()),
                                                        kScheme);
  g_signal_connect(context.get(), "initialize-notification-permissions",
                   G_CALLBACK(onInitializeNotificationPermissions), nullptr);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(onAutomationStarted), &shell);
  }

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "bridge", nullptr);
  webkit_user_content_manager_register_script_message_handler(content.get(), "events");
  g_signal_connect(content.get(), "script-message-with-reply-received::bridge", G_CALLBACK(onCall), &shell);
  g_signal_connect(content.get(), "script-message-received::events", G_CALLBACK(onListening), &shell);

  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                            content.get(), "is-controlled-by-automation", options.automation, nullptr));
  webkit_web_view_set_background_color(shell.view, &kBackground);
  if (!options.hardwareAcceleration) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(shell.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(onLoadChanged), &shell);
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(shell.view, "close", G_CALLBACK(onViewClose), &shell);

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), kTitle);
  gtk_window_set_icon_name(GTK_WINDOW(shell.window), kAppId);
  gtk_window_set_default_size(GTK_WINDOW(shell.window), kWidth, kHeight);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.window, "destroy", G_CALLBACK(onDestroy), &shell);

  shell.ui->attach(GTK_WINDOW(shell.window), shell.view);
  app.startup(shell.ui);
  webkit_web_view_load_uri(shell.view, kPageUri);
  gtk_widget_show_all(shell.window);
  gtk_main();

  shell.window = nullptr;
  return {};
}

}  // namespace fixdesk::window
