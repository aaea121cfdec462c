#include "shell/desktop/desktop.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "boot/boot.h"
#include "pc/shops.h"
#include "platform/instance_lock.h"
#include "shell/assets.h"
#include "shell/config.h"
#include "shell/entrance.h"
#include "shell/monitors.h"
#include "shell/page_script.h"
#include "shell/permissions.h"
#include "shell/process.h"

namespace tv::shell {

namespace {

// Set to any value, the shell writes each call it admits, the showing of the
// main window and the pages' console to the standard streams.
bool tracing() {
  static const bool on = [] {
    const char* v = std::getenv("TAVRELON_TRACE_CALLS");
    return v && *v;
  }();
  return on;
}

void trace(const std::string& line) {
  if (!tracing()) return;
  std::fprintf(stderr, "tavrelon: %s\n", line.c_str());
  std::fflush(stderr);
}

std::thread::id g_main_thread;

// Runs `fn` on the main loop (at once when already there).
void on_main(std::function<void()> fn) {
  auto* f = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      f, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

template <class T>
T on_main_wait(std::function<T()> fn) {
  if (std::this_thread::get_id() == g_main_thread) return fn();
  auto done = std::make_shared<std::promise<T>>();
  auto result = done->get_future();
  on_main([done, fn = std::move(fn)] { done->set_value(fn()); });
  return result.get();
}

std::optional<std::string> string_prop(JSCValue* obj, const char* name) {
  JSCValue* v = jsc_value_object_get_property(obj, name);
  std::optional<std::string> out;
  if (v && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  if (v) g_object_unref(v);
  return out;
}

std::map<std::string, std::string> headers_prop(JSCValue* obj) {
  std::map<std::string, std::string> out;
  JSCValue* h = jsc_value_object_get_property(obj, "headers");
  if (h && jsc_value_is_object(h)) {
    gchar** keys = jsc_value_object_enumerate_properties(h);
    for (gchar** k = keys; k && *k; ++k) {
      if (auto v = string_prop(h, *k)) {
        std::string key = *k;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out[key] = *v;
      }
    }
    g_strfreev(keys);
  }
  if (h) g_object_unref(h);
  return out;
}

// One page message waiting for its answer; the answer goes back on the main
// loop, once.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(bool ok, const std::string& json) {
    std::string text = ok ? "{\"ok\":true,\"value\":" + json + "}" : "{\"ok\":false,\"error\":" + json + "}";
    JSCValue* v = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
};

struct Window {
  std::string label;
  std::string secret;  // carried by every message of this view's own pages
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* offscreen = nullptr;  // holds the view until the window is first shown
  class DesktopShell* shell = nullptr;
};

Monitor monitor_of(GdkMonitor* m) {
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  int scale = gdk_monitor_get_scale_factor(m);
  return {g.x * scale, g.y * scale, static_cast<double>(scale)};
}

std::vector<Monitor> gdk_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) out.push_back(monitor_of(gdk_display_get_monitor(d, i)));
  return out;
}

// The monitor a window is on; for one not shown yet, the monitor it will
// open on: a centred window opens where the pointer is.
GdkMonitor* window_monitor(GtkWindow* window) {
  GdkDisplay* d = gdk_display_get_default();
  if (gtk_widget_get_visible(GTK_WIDGET(window))) {
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window))) return gdk_display_get_monitor_at_window(d, gw);
  }
  if (GdkSeat* seat = gdk_display_get_default_seat(d)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y)) return m;
    }
  }
  if (GdkMonitor* m = gdk_display_get_primary_monitor(d)) return m;
  return gdk_display_get_n_monitors(d) > 0 ? gdk_display_get_monitor(d, 0) : nullptr;
}

// A browser's steps of zoom, and its keys: Ctrl with -, = (or +) and 0.
constexpr double kZoomSteps[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};

bool zoom_key(WebKitWebView* view, const GdkEventKey* e) {
  const auto mods = e->state & gtk_accelerator_get_default_mod_mask();
  if ((mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return false;
  const double now = webkit_web_view_get_zoom_level(view);
  double next = now;
  switch (e->keyval) {
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      for (double z : kZoomSteps)
        if (z < now - 0.001) next = z;
      break;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
      for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it > now + 0.001) next = *it;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      next = 1.0;
      break;
    default:
      return false;
  }
  webkit_web_view_set_zoom_level(view, next);
  trace("zoom " + std::to_string(static_cast<int>(next * 100 + 0.5)) + "%");
  return true;  // the page never sees the zoom's keys
}

class DesktopShell final : public ShellApi {
 public:
  DesktopShell(const EmbeddedTable& files, const Acl& acl, States& states, std::vector<std::string> args)
      : files_(files), acl_(acl), states_(states), args_(std::move(args)) {}

  void start();
  void attach(Dispatcher* d) { dispatcher_ = d; }
  // A WebDriver session drives the main window's own view.
  WebKitWebView* automation_view() {
    Window* w = find("main");
    return w ? w->view : nullptr;
  }

  void show_main_window() override;
  bool has_window(std::string_view label) override {
    std::lock_guard lk(labels_mu_);
    return labels_.count(std::string(label)) > 0;
  }
  Status emit(std::string_view window, std::string_view event, const std::string& payload_json) override;
  Status open_display() override {
    return on_main_wait<Status>([this] { return open_display_now(); });
  }
  void close_display() override {
    on_main([this] {
      if (Window* w = find("display")) gtk_window_close(w->window);
    });
  }
  void restart() override {
    // The main loop never touches the database, so the exec may come from
    // this thread, once the database is closed.
    close_database(states_);
    reexec_self(args_);
    std::fprintf(stderr, "tavrelon: the program could not be started again\n");
    std::_Exit(1);
  }

  // Callbacks of the views and windows, on the main thread.
  void serve(WebKitURISchemeRequest* req);
  void message(Window& w, JSCValue* msg, WebKitScriptMessageReply* reply);
  bool policy(Window& w, WebKitPolicyDecision* d, WebKitPolicyDecisionType type);
  void closing(Window& w);
  void destroyed(Window& w);
  // For a second start of the program: the main window to the front.
  void present_main_window();
  // For a shutdown's signal: the main window closed as its × closes it.
  void close_main_window();

  // The monitors the display may open on; the seam tests replace.
  std::function<std::vector<Monitor>()> monitors = gdk_monitors;

 private:
  Window* create_window(const WindowConfig& cfg, bool offscreen);
  Window* find(std::string_view label) {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }
  Status open_display_now();
  void show_now(Window& w);
  void invoke(Window& w, JSCValue* msg, std::shared_ptr<PendingReply> pending, bool local);

  const EmbeddedTable& files_;
  const Acl& acl_;
  States& states_;
  std::vector<std::string> args_;
  Dispatcher* dispatcher_ = nullptr;
  bool automation_ = false;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;  // main thread only
  std::mutex labels_mu_;
  std::set<std::string> labels_;  // the open windows, for any thread
};

void DesktopShell::start() {
  const auto data = app_data_dir() / "webview";
  WebKitWebsiteDataManager* dm =
      webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                      (data / "cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  webkit_web_context_register_uri_scheme(
      context_, std::string(kScheme).c_str(),
      [](WebKitURISchemeRequest* req, gpointer self) { static_cast<DesktopShell*>(self)->serve(req); }, this,
      nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(sm, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, std::string(kScheme).c_str());
  // Only a start by WebDriver (which passes the flag and its own inspector
  // address) may be driven; a shop's start never is.
  automation_ = std::find(args_.begin(), args_.end(), "--automation") != args_.end();
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, std::string(kAppIdentifier).c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
                                          return static_cast<DesktopShell*>(shell)->automation_view();
                                        }),
                                        self);
                     }),
                     this);
  }
  create_window(kMainWindow, true);
}

// The view of a hidden window would not paint, and its page would wait for
// animation frames that never come; the main window's view therefore starts
// in an offscreen window and moves into its own window when that is shown.
Window* DesktopShell::create_window(const WindowConfig& cfg, bool offscreen) {
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->label = std::string(cfg.label);
  w->secret = random_hex(16);
  w->shell = this;

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const std::string own_pages = std::string(kDesktopOrigin) + "/*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(desktop_page_script(w->secret).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, std::string(kMessageHandler).c_str(),
                                                                          nullptr);
  g_signal_connect(ucm, ("script-message-with-reply-received::" + std::string(kMessageHandler)).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                                  gpointer p) -> gboolean {
                     auto* win = static_cast<Window*>(p);
                     win->shell->message(*win, msg, reply);
                     return TRUE;
                   }),
                   w);

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                         "is-controlled-by-automation", automation_ && w->label == "main", nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  g_object_set(settings, "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
               "enable-write-console-messages-to-stdout", tracing() ? TRUE : FALSE, nullptr);
  GdkRGBA bg{((cfg.background >> 24) & 255) / 255.0, ((cfg.background >> 16) & 255) / 255.0,
             ((cfg.background >> 8) & 255) / 255.0, (cfg.background & 255) / 255.0};
  webkit_web_view_set_background_color(w->view, &bg);
  g_signal_connect(w->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                  gpointer p) -> gboolean {
                     auto* win = static_cast<Window*>(p);
                     return win->shell->policy(*win, d, t);
                   }),
                   w);
  // A crashed page process would leave a blank window at the counter.
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                     webkit_web_view_reload(v);
                   }),
                   nullptr);

  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(w->window, std::string(cfg.title).c_str());
  gtk_window_set_default_size(w->window, cfg.width, cfg.height);
  if (cfg.min_width > 0) {
    GdkGeometry g{};
    g.min_width = cfg.min_width;
    g.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(w->window, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (cfg.centred) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  if (w->label == "main") {
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer p) -> gboolean {
                       return zoom_key(static_cast<Window*>(p)->view, e);
                     }),
                     w);
  } else {
    // The display shows; it takes no keys, so the counter keeps the keyboard.
    gtk_window_set_focus_on_map(w->window, FALSE);
    gtk_window_set_accept_focus(w->window, FALSE);
  }
  if (cfg.maximised) gtk_window_maximize(w->window);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     auto* win = static_cast<Window*>(p);
                     win->shell->closing(*win);
                     return FALSE;
                   }),
                   w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* win = static_cast<Window*>(p);
                     win->shell->destroyed(*win);
                   }),
                   w);

  if (offscreen) {
    w->offscreen = gtk_offscreen_window_new();
    GdkRectangle area{0, 0, cfg.width, cfg.height};
    if (GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default())) gdk_monitor_get_workarea(m, &area);
    gtk_window_set_default_size(GTK_WINDOW(w->offscreen), area.width, area.height);
    gtk_widget_set_size_request(GTK_WIDGET(w->view), area.width, area.height);
    gtk_container_add(GTK_CONTAINER(w->offscreen), GTK_WIDGET(w->view));
    gtk_widget_show_all(w->offscreen);
  } else {
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    gtk_widget_show(GTK_WIDGET(w->view));
  }
  webkit_web_view_load_uri(w->view, (std::string(kDesktopOrigin) + "/" + std::string(cfg.page)).c_str());

  {
    std::lock_guard lk(labels_mu_);
    labels_.insert(w->label);
  }
  windows_[w->label] = std::move(owned);
  return w;
}

void DesktopShell::serve(WebKitURISchemeRequest* req) {
  const std::string uri = webkit_uri_scheme_request_get_uri(req);
  auto f = std::make_unique<ServedFile>();
  if (uri == kDesktopOrigin || uri.starts_with(std::string(kDesktopOrigin) + "/")) {
    *f = serve_asset(files_, uri, kDesktopOrigin, page_policy);
  } else {
    f->status = 404;
    f->content_type = "text/plain";
  }
  GBytes* bytes = g_bytes_new_with_free_func(f->body.data(), f->body.size(),
                                             [](gpointer p) { delete static_cast<ServedFile*>(p); }, f.get());
  ServedFile* file = f.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->body.size()));
  webkit_uri_scheme_response_set_status(resp, file->status, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, file->content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : file->headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void DesktopShell::message(Window& w, JSCValue* msg, WebKitScriptMessageReply* reply) {
  // Frames of other pages can reach the handler too, but not the secret.
  auto secret = string_prop(msg, "secret");
  if (!secret || *secret != w.secret) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return;
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(msg));
  const char* uri = webkit_web_view_get_uri(w.view);
  const bool local = uri && std::string_view(uri).starts_with(std::string(kDesktopOrigin) + "/");
  const std::string kind = string_prop(msg, "kind").value_or("");
  if (kind == "invoke") return invoke(w, msg, std::move(pending), local);
  if (kind == "listen" || kind == "unlisten") {
    auto a = admit(acl_, kind == "listen" ? kListenKey : kUnlistenKey, w.label, local);
    return a.ok ? pending->answer(true, "null") : pending->answer(false, reply_refusal(a.refusal).json);
  }
  if (kind == "open") {
    const std::string url = string_prop(msg, "url").value_or("");
    auto a = admit_open_url(acl_, w.label, local, url);
    if (!a.ok) return pending->answer(false, reply_refusal(a.refusal).json);
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
      std::string text = "couldn't open the link: " + std::string(err ? err->message : "unknown error");
      g_clear_error(&err);
      return pending->answer(false, reply_refusal(text).json);
    }
    return pending->answer(true, "null");
  }
  pending->answer(false, reply_refusal("unknown request `" + kind + "`").json);
}

void DesktopShell::invoke(Window& w, JSCValue* msg, std::shared_ptr<PendingReply> pending, bool local) {
  CallIn in{.name = string_prop(msg, "cmd").value_or(""), .window = w.label, .local = local};
  if (auto b64 = string_prop(msg, "bytes")) {
    gsize n = 0;
    guchar* raw = g_base64_decode(b64->c_str(), &n);
    in.args = Bytes(raw, raw + n);
    g_free(raw);
  } else {
    in.args = string_prop(msg, "json").value_or("{}");
  }
  in.headers = headers_prop(msg);
  in.channel_send = [this, label = w.label](uint64_t id, const std::string& json) {
    (void)emit(label, "__CHANNEL__:" + std::to_string(id), json);
  };
  if (tracing() && dispatcher_ && admit(acl_, in.name, w.label, local).ok) trace("call " + w.label + " " + in.name);
  // The answer goes back on the main loop, whichever thread it comes from.
  enter_call(acl_, dispatcher_, std::move(in), [pending](int, const Reply& r) {
    on_main([pending, r] { pending->answer(r.ok, r.json); });
  });
}

bool DesktopShell::policy(Window& w, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return false;
  // A link for a new window never opens one: the opener takes it when its
  // permissions admit the address, and nothing happens otherwise.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* page = webkit_web_view_get_uri(w.view);
  bool local = page && std::string_view(page).starts_with(std::string(kDesktopOrigin) + "/");
  if (uri && admit_open_url(acl_, w.label, local, uri).ok) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  webkit_policy_decision_ignore(d);
  return true;
}

void DesktopShell::closing(Window& w) {
  if (w.label != "main") return;
  on_main_window_close(*this, states_);
  // The program ends with its main window: a display left open would keep
  // the last cart before the customer with no window to go back to.
  if (Window* d = find("display")) gtk_widget_destroy(GTK_WIDGET(d->window));
}

void DesktopShell::destroyed(Window& w) {
  {
    std::lock_guard lk(labels_mu_);
    labels_.erase(w.label);
  }
  if (w.offscreen) gtk_widget_destroy(w.offscreen);
  auto node = windows_.extract(w.label);  // freed at the end of this scope
  if (node.key() == "main" || windows_.empty()) gtk_main_quit();
}

void DesktopShell::close_main_window() {
  Window* w = find("main");
  if (!w) {
    gtk_main_quit();
    return;
  }
  closing(*w);
  gtk_widget_destroy(GTK_WIDGET(w->window));  // destroyed() ends the loop
}

void DesktopShell::present_main_window() {
  Window* w = find("main");
  if (!w) return;
  if (!gtk_widget_get_visible(GTK_WIDGET(w->window))) show_now(*w);
  else gtk_window_present(w->window);
  trace("window main presented");
}

void DesktopShell::show_main_window() {
  on_main([this] {
    Window* w = find("main");
    if (!w || gtk_widget_get_visible(GTK_WIDGET(w->window))) return;
    show_now(*w);
    trace("window main shown");
  });
}

void DesktopShell::show_now(Window& w) {
  if (w.offscreen) {
    GtkWidget* view = GTK_WIDGET(w.view);
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(w.offscreen), view);
    gtk_widget_set_size_request(view, -1, -1);
    gtk_container_add(GTK_CONTAINER(w.window), view);
    g_object_unref(view);
    gtk_widget_destroy(w.offscreen);
    w.offscreen = nullptr;
  }
  // Without a window manager nothing maximises it: it fills its monitor's
  // work area instead of running off a small screen's bottom.
  if (GdkMonitor* m = window_monitor(w.window)) {
    GdkRectangle area;
    gdk_monitor_get_workarea(m, &area);
    int width = 0, height = 0;
    gtk_window_get_default_size(w.window, &width, &height);
    gtk_window_set_default_size(w.window, std::min(width, area.width), std::min(height, area.height));
  }
  gtk_window_maximize(w.window);
  gtk_widget_show_all(GTK_WIDGET(w.window));
  gtk_window_present(w.window);
}

Status DesktopShell::emit(std::string_view window, std::string_view event, const std::string& payload_json) {
  on_main([this, window = std::string(window), script = emit_script(event, payload_json)] {
    for (auto& [label, w] : windows_)
      if (window.empty() || label == window)
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  return {};
}

Status DesktopShell::open_display_now() {
  if (Window* w = find("display")) {
    // To the front, but the keyboard stays with the counter.
    if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window))) gdk_window_raise(gw);
    return {};
  }
  // Opened at start, before the main window is shown, the display must still
  // keep off the main window's monitor.
  std::optional<Monitor> main_monitor;
  GdkMonitor* main_gdk = nullptr;
  if (Window* m = find("main"))
    if ((main_gdk = window_monitor(m->window))) main_monitor = monitor_of(main_gdk);
  DisplayPlacement place = place_display(monitors(), main_monitor);
  Window* w = create_window(kDisplayWindow, false);
  if (place.fullscreen) {
    gtk_window_move(w->window, place.x, place.y);
    gtk_widget_show(GTK_WIDGET(w->window));
    gtk_window_fullscreen_on_monitor(w->window, gdk_screen_get_default(), static_cast<int>(place.monitor));
  } else {
    gtk_window_set_default_size(w->window, kDisplayWindow.width, kDisplayWindow.height);
    // In the main window's top right corner, clear of its sidebar and of the
    // bill's save buttons below.
    if (main_gdk) {
      GdkRectangle area;
      gdk_monitor_get_workarea(main_gdk, &area);
      gtk_window_move(w->window, area.x + std::max(0, area.width - kDisplayWindow.width), area.y);
    }
    gtk_widget_show(GTK_WIDGET(w->window));
  }
  trace(std::string("window display shown") + (place.fullscreen ? " full screen" : ""));
  return {};
}

// The shop's language is kept in the page's own storage, out of reach before
// a window opens: what a failed start says, it says in English and in Hindi.
constexpr const char* kNoAnswer =
    "Tavrelon is already open on this PC, but its window does not answer. Close that window and start Tavrelon "
    "again; if it does not close, restart the PC.\n\n"
    "तवरेलोन इस कंप्यूटर पर पहले से खुला है, पर उसकी विंडो जवाब नहीं दे रही। वह विंडो बंद करके तवरेलोन फिर से "
    "शुरू करें; अगर वह बंद न हो, तो कंप्यूटर फिर से चालू करें।";
constexpr const char* kDiskFull =
    "This PC's disk is full, so Tavrelon can't open the shop. Nothing saved is lost. Delete files you don't need "
    "(old downloads, videos) to free some space, then start Tavrelon again.\n\n"
    "इस कंप्यूटर की डिस्क भर गई है, इसलिए तवरेलोन दुकान नहीं खोल पा रहा। सेव किया हुआ कुछ भी नहीं खोया है। "
    "बेकार फ़ाइलें (पुराने डाउनलोड, वीडियो) मिटाकर जगह खाली करें, फिर तवरेलोन फिर से शुरू करें।";

// A full disk is told with what to do; any other reason as the core words it.
std::string failed_start_text(const std::string& why) {
  const bool full = why.find("disk is full") != std::string::npos || why.find("No space left on device") != std::string::npos;
  return full ? std::string(kDiskFull) : why;
}

// A start that fails says why on screen, not only on the standard error.
int tell_failed_start(const std::string& reason) {
  const std::string why = failed_start_text(reason);
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                        "Tavrelon can't start · तवरेलोन शुरू नहीं हो सका");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", why.c_str());
  gtk_window_set_title(GTK_WINDOW(d), std::string(kMainWindow.title).c_str());
  trace("dialog: " + why);
  gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  return 1;
}

}  // namespace

std::optional<int> run_desktop(const std::vector<std::string>& args) {
  g_main_thread = std::this_thread::get_id();
  g_set_prgname(std::string(kAppIdentifier).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;

  States states;
  auto shell = std::make_unique<DesktopShell>(app_files(), app_acl(), states, args);
  shell->start();
  auto dispatcher = start(*shell, states);
  if (!dispatcher) {
    if (dispatcher.error() != AppError::conflict(platform::kAlreadyOpen)) return tell_failed_start(dispatcher.error().message());
    if (!platform::call_holder_to_front(app_data_dir(), std::chrono::seconds(10))) return tell_failed_start(kNoAnswer);
    std::fprintf(stderr, "tavrelon: the open window was brought to the front\n");
    return 0;
  }
  // A second start calls; without the listener it says so on screen instead.
  auto front = platform::listen_front_calls(app_data_dir(), [s = shell.get()] {
    on_main_wait<bool>([s] {
      s->present_main_window();
      return true;
    });
  });
  if (!front) std::fprintf(stderr, "tavrelon: %s\n", front.error().message().c_str());
  shell->attach(dispatcher->get());
  start_chain_check(states);
  // A shutdown or a log-out sends SIGTERM (a terminal SIGINT): the program
  // ends as on the window's ×, so the log below is folded in.
  for (const int sig : {SIGTERM, SIGINT})
    g_unix_signal_add(
        sig,
        +[](gpointer s) -> gboolean {
          static_cast<DesktopShell*>(s)->close_main_window();
          return G_SOURCE_CONTINUE;
        },
        shell.get());
  gtk_main();
  // The log folded into the database and removed, as serve mode's stop
  // does: a copy of the database file alone is then the whole shop.
  close_database(states);
  // Threads of the core (the WhatsApp worker among them) still hold the
  // states; the process ends here without unwinding them.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tv::shell
