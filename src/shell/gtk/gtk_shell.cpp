// Linux window shell: GTK 3 + WebKitGTK 4.1.
//  - the embedded assets are served under the custom scheme kovari://app/ (a secure context);
//  - the page reaches native commands through the script message handler "kovari",
//    which answers each message with a reply (the page's Promise);
//  - every navigation outside kovari://app/ is refused.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/app_config.hpp"
#include "core/assets/asset_responder.hpp"
#include "core/commands/file_commands.hpp"
#include "shell/shell.hpp"

namespace kovari::shell {

namespace {

template <class T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

struct State {
  const AppContext* context = nullptr;
  const CommandDispatcher* commands = nullptr;
};

const std::string& origin_prefix() {
  static const std::string prefix = std::string(config::kOrigin) + "/";
  return prefix;
}

constexpr const char* kInvalidMessage = kInvalidBridgeMessage;
constexpr const char* kInternalError = kBridgeInternalError;

void finish_with_error(WebKitURISchemeRequest* request, int code, const char* message) {
  std::unique_ptr<GError, GErrorFree> error(g_error_new_literal(G_IO_ERROR, code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_asset_or_throw(WebKitURISchemeRequest* request, const State& state) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || std::string_view(uri).substr(0, origin_prefix().size()) != origin_prefix()) {
    finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "origine refusée");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = assets::respond(*state.context->assets, path ? path : "/", state.context->content_security_policy);

  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, answer.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // With custom headers the content type given above is not seen by the page:
  // Content-Type is among the headers too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// C callbacks: nothing may leave them (an exception through GLib ends the program).
// Every request is finished and every message answered exactly once.
void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  try {
    serve_asset_or_throw(request, *static_cast<State*>(user_data));
  } catch (...) {
    // Everything that can throw runs before the request is finished.
    finish_with_error(request, G_IO_ERROR_FAILED, kInternalError);
  }
}

BridgeReply run_command(JSCValue* message, const CommandDispatcher& commands) {
  if (!jsc_value_is_string(message)) return {false, kInvalidMessage};
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), &g_free);
  if (!text) return {false, kInvalidMessage};
  return answer_bridge_message(text.get(), commands);
}

gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer user_data) {
  BridgeReply answer;
  try {
    answer = run_command(message, *static_cast<State*>(user_data)->commands);
  } catch (...) {
    answer = {false, kInternalError};
  }
  if (!answer.ok) {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    return TRUE;
  }
  GRef<JSCValue> value(jsc_value_new_string(jsc_value_get_context(message), answer.text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

bool is_own_uri(const char* uri) {
  return uri && std::string_view(uri).substr(0, origin_prefix().size()) == origin_prefix();
}

gboolean decide_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(uri)) return FALSE;
  // A WhatsApp link opened by the page goes to the default handler, like the native command.
  if (uri && is_allowed_external_url(uri)) {
    GError* raw = nullptr;
    g_app_info_launch_default_for_uri(uri, nullptr, &raw);
    if (raw) g_error_free(raw);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // Nothing here throws but allocation; a navigation we cannot judge is refused.
  try {
    return decide_navigation(decision, type);
  } catch (...) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
}

#ifdef KOVARI_TEST_HOOK
// Test build only: KOVARI_TEST_SCRIPT names a script injected into every page;
// it reports through the handler "kovariTest": each message is printed on a line
// "KOVARI-TEST <text>", and the message "quit" closes the window.
void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer window) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), &g_free);
  std::string line = text ? text.get() : "";
  if (line == "quit") {
    gtk_widget_destroy(GTK_WIDGET(window));
    return;
  }
  std::cout << "KOVARI-TEST " << line << std::endl;
}

// A print request of the page (window.print() of the page or of one of its
// frames) is reported instead of opening the system's print dialog, which no one
// could answer under Xvfb. Without the hook the web view's own handler opens it.
gboolean on_test_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  std::cout << "KOVARI-TEST {\"impression\":true}" << std::endl;
  return TRUE;
}

void install_test_hook(WebKitUserContentManager* ucm, GtkWidget* window) {
  const char* script_path = g_getenv("KOVARI_TEST_SCRIPT");
  if (!script_path) return;
  std::ifstream in(script_path);
  std::stringstream ss;
  ss << in.rdbuf();
  WebKitUserScript* script = webkit_user_script_new(ss.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(ucm, "kovariTest");
  g_signal_connect(ucm, "script-message-received::kovariTest", G_CALLBACK(on_test_message), window);
}
#endif

void set_window_icon(GtkWindow* window, const std::string& png) {
  if (png.empty()) return;
  GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
}

// The application id names the window for the desktop, which matches it to the
// installed menu entry and icon: X11's WM_CLASS is the program name and the
// program class (StartupWMClass in the desktop entry), Wayland's app_id the
// program name. The name goes in before GTK starts; the class after, since
// starting GTK resets it to the name with a capital letter.
bool start_gtk() {
  const std::string id(config::kIdentifier);
  g_set_prgname(id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return false;
  gdk_set_program_class(id.c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  return true;
}

// Raises and focuses the window. With the later start's token the window manager
// knows the user asked for it; without one, the X server's current time stands in
// for the missing user event, so that the request is not taken for an old one.
void present_window(GtkWindow* window, const std::string& token) {
  if (!token.empty()) {
    gtk_window_set_startup_id(window, token.c_str());
    gtk_window_present(window);
    return;
  }
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(window, time);
}

class GtkShell final : public Shell {
 protected:
  void bring_to_front_impl(const std::string& activation_token) override {
    struct Request {
      GtkShell* shell;
      std::string token;
    };
    // Handed to the main loop, which runs it on the window's thread and frees it.
    auto request = std::make_unique<Request>(Request{this, activation_token});
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* r = static_cast<Request*>(p);
          try {
            if (r->shell->window_) present_window(GTK_WINDOW(r->shell->window_), r->token);
          } catch (...) {
            // Nothing may leave a GLib callback.
          }
          return G_SOURCE_REMOVE;
        },
        request.release(), [](gpointer p) { delete static_cast<Request*>(p); });
  }

  Result<void> run_impl(const AppContext& context, const CommandDispatcher& commands) override {
    if (!start_gtk()) return Error{"aucun affichage graphique disponible (variable DISPLAY)"};

    State state{&context, &commands};
    const std::string data_dir = context.web_data_dir.string();
    const std::string cache_dir = context.web_cache_dir.string();
    GRef<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(), "base-cache-directory",
                     cache_dir.c_str(), nullptr)));
    GRef<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    const std::string scheme(config::kScheme);
    webkit_web_context_register_uri_scheme(web_context.get(), scheme.c_str(), serve_asset, &state, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    GRef<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), "kovari", nullptr);
    g_signal_connect(ucm.get(), "script-message-with-reply-received::kovari", G_CALLBACK(on_command), &state);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, std::string(config::kWindowLabel).c_str());
    gtk_window_set_title(GTK_WINDOW(window), std::string(config::kWindowTitle).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config::kInitialWidth, config::kInitialHeight);
    GdkGeometry hints{};
    hints.min_width = config::kMinWidth;
    hints.min_height = config::kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    set_window_icon(GTK_WINDOW(window), context.icon_png);
    window_ = window;
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkShell*>(self)->window_ = nullptr;
                       gtk_main_quit();
                     }),
                     this);
#ifdef KOVARI_TEST_HOOK
    install_test_hook(ucm.get(), window);
#endif

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                              "user-content-manager", ucm.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Forms and lists need no compositor, and starting one (a GL context, its shaders)
    // holds back the first frame by several times the page's own work on the modest
    // machines of a shop, above all those with software GL only (measured with
    // tools/bench/host_startup.mjs). The page is drawn by the CPU from the first frame.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
#ifdef KOVARI_TEST_HOOK
    if (g_getenv("KOVARI_TEST_SCRIPT")) g_signal_connect(view, "print", G_CALLBACK(on_test_print), nullptr);
#endif
    gtk_container_add(GTK_CONTAINER(window), view);

    const std::string start = std::string(config::kOrigin) + std::string(config::kStartPage);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return {};
  }

 private:
  GtkWidget* window_ = nullptr;  // read and written on the window's thread only
};

}  // namespace

std::unique_ptr<Shell> create_shell() { return std::make_unique<GtkShell>(); }

void show_start_error(const std::string& message) {
  if (!start_gtk()) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(config::kWindowTitle).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace kovari::shell
