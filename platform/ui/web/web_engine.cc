#include "platform/ui/web/web_engine.h"

#include <cairo.h>
#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <tuple>

#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/network/cookie_storage.h"
#include "platform/network/memory_loader.h"
#include "platform/network/url_connection.h"
#include "platform/ui/glib_loop.h"
#include "platform/ui/gtk_setup.h"
#include "platform/ui/web_view.h"

namespace platform::ui::web {

namespace {

namespace pf = platform::foundation;
namespace net = platform::network;

// The run loop's sleep in GLib's main context while no window provides it
// (headless): one iteration, bounded by the run loop's next timer.
struct GLibWaiter : pf::RunLoopWaiter {
  void wait(int64_t timeoutMs, int descriptor) override {
    platform::ui::iterateGLibMainContext(timeoutMs, descriptor);
  }
  void wake() override { g_main_context_wakeup(nullptr); }
};

GLibWaiter& glibWaiter() {
  static GLibWaiter w;
  return w;
}

// The engine's work is served while the run loop sleeps: by the window's
// waiter when one is open, else by ours.
void ensureLoop() {
  if (!pf::RunLoop::main().waiter()) pf::RunLoop::main().setWaiter(&glibWaiter());
}

// Runs GLib's main context (only it: no run-loop task runs) until *done or
// `limitSeconds` pass; answers *done.
bool iterateUntil(const std::shared_ptr<bool>& done, double limitSeconds) {
  const gint64 end = g_get_monotonic_time() + gint64(limitSeconds * 1e6);
  while (!*done) {
    const gint64 now = g_get_monotonic_time();
    if (now >= end) break;
    bool fired = false;
    guint limit = g_timeout_add_full(
        G_PRIORITY_HIGH, guint((end - now) / 1000 + 1),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &fired, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    if (!fired) g_source_remove(limit);
  }
  return *done;
}

// What an asynchronous engine call answers; shared with its callback, which
// may come after the caller gave up.
template <typename T>
struct Answer {
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  std::shared_ptr<T> value = std::make_shared<T>();
};
template <typename T>
struct AnswerHolder {
  std::shared_ptr<bool> done;
  std::shared_ptr<T> value;
};
template <typename T>
gpointer holderOf(const Answer<T>& a) {
  return new AnswerHolder<T>{a.done, a.value};
}

std::string lowerScheme(const std::string& url) {
  auto colon = url.find(':');
  std::string s = colon == std::string::npos ? std::string() : url.substr(0, colon);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// A new context on website data of its own, in memory only (nothing on
// disk); TLS errors fail the load. The caller owns the reference.
WebKitWebContext* newEphemeralContext() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  WebKitWebContext* c = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return c;
}

// The context of the program's web views, whose cookie jar is the
// platform's cookie store (pushCookies, pullCookies). Views with website
// data of their own (WebView::ownWebsiteData) each have a context of their
// own instead.
WebKitWebContext* context() {
  static WebKitWebContext* ctx = newEphemeralContext();
  return ctx;
}

WebKitCookieManager* cookieManager() {
  return webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context()));
}

// --- One cookie jar ---------------------------------------------------------

using CookieKey = std::tuple<std::string, std::string, std::string>;  // name, domain, path
struct CookieState {
  std::string value;
  std::optional<double> expires;
  bool operator==(const CookieState& o) const { return value == o.value && expires == o.expires; }
};
// The cookies as the engine was last known to hold them.
std::map<CookieKey, CookieState>& engineJar() {
  static std::map<CookieKey, CookieState> jar;
  return jar;
}

net::Cookie fromSoup(SoupCookie* sc) {
  net::Cookie c;
  c.name = soup_cookie_get_name(sc);
  c.value = soup_cookie_get_value(sc);
  c.domain = soup_cookie_get_domain(sc);
  c.path = soup_cookie_get_path(sc) ? soup_cookie_get_path(sc) : "/";
  c.secure = soup_cookie_get_secure(sc);
  c.HTTPOnly = soup_cookie_get_http_only(sc);
  if (GDateTime* t = soup_cookie_get_expires(sc)) c.expiresDate = double(g_date_time_to_unix(t));
  c.creationDate = double(g_get_real_time()) / 1e6;
  return c;
}

// The engine's cookies into the platform store: those the engine set or
// changed since it was last known, and the removal of those it dropped.
void pullCookies() {
  Answer<std::map<CookieKey, std::pair<CookieState, net::Cookie>>> a;
  webkit_cookie_manager_get_all_cookies(
      cookieManager(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AnswerHolder<std::map<CookieKey, std::pair<CookieState, net::Cookie>>>> h(
            static_cast<AnswerHolder<std::map<CookieKey, std::pair<CookieState, net::Cookie>>>*>(data));
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        for (GList* l = list; l; l = l->next) {
          net::Cookie c = fromSoup(static_cast<SoupCookie*>(l->data));
          (*h->value)[CookieKey{c.name, c.domain, c.path}] = {CookieState{c.value, c.expiresDate}, c};
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        *h->done = true;
      },
      holderOf(a));
  if (!iterateUntil(a.done, 5)) return;
  auto& store = net::CookieStorage::shared();
  auto& known = engineJar();
  for (auto& [key, entry] : *a.value) {
    auto it = known.find(key);
    if (it == known.end() || !(it->second == entry.first)) store.setCookie(entry.second);
  }
  for (auto& [key, state] : known) {
    if (a.value->count(key)) continue;
    net::Cookie gone;
    std::tie(gone.name, gone.domain, gone.path) = key;
    store.deleteCookie(gone);
  }
  known.clear();
  for (auto& [key, entry] : *a.value) known[key] = entry.first;
}

SoupCookie* toSoup(const net::Cookie& c) {
  SoupCookie* sc = soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(), c.path.c_str(), -1);
  soup_cookie_set_secure(sc, c.secure);
  soup_cookie_set_http_only(sc, c.HTTPOnly);
  if (c.expiresDate) {
    GDateTime* t = g_date_time_new_from_unix_utc(gint64(*c.expiresDate));
    soup_cookie_set_expires(sc, t);
    g_date_time_unref(t);
  }
  return sc;
}

// The platform store into the engine (after taking the engine's news): the
// cookies added or changed there, and the removal of those it dropped.
void pushCookies() {
  pullCookies();
  auto& known = engineJar();
  std::map<CookieKey, CookieState> now;
  std::vector<SoupCookie*> add, remove;
  for (const net::Cookie& c : net::CookieStorage::shared().cookies()) {
    CookieKey key{c.name, c.domain, c.path};
    CookieState state{c.value, c.expiresDate};
    auto it = known.find(key);
    if (it == known.end() || !(it->second == state)) add.push_back(toSoup(c));
    now[key] = state;
  }
  for (auto& [key, state] : known)
    if (!now.count(key))
      remove.push_back(soup_cookie_new(std::get<0>(key).c_str(), state.value.c_str(), std::get<1>(key).c_str(),
                                       std::get<2>(key).c_str(), -1));
  known = std::move(now);
  if (add.empty() && remove.empty()) return;
  Answer<size_t> a;
  *a.value = add.size() + remove.size();
  auto count = [](gpointer data) {
    std::unique_ptr<AnswerHolder<size_t>> h(static_cast<AnswerHolder<size_t>*>(data));
    if (--*h->value == 0) *h->done = true;
  };
  static void (*countDown)(gpointer) = count;
  for (SoupCookie* c : add)
    webkit_cookie_manager_add_cookie(
        cookieManager(), c, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          countDown(data);
        },
        holderOf(a));
  for (SoupCookie* c : remove)
    webkit_cookie_manager_delete_cookie(
        cookieManager(), c, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          countDown(data);
        },
        holderOf(a));
  for (SoupCookie* c : add) soup_cookie_free(c);
  for (SoupCookie* c : remove) soup_cookie_free(c);
  iterateUntil(a.done, 5);
}


// --- A page's own requests -------------------------------------------------

// Content rules for every request of a page (scripts, pictures, frames,
// fetches): plain http only to loopback and the FQ_CLEARTEXT_HOSTS, as the
// platform's transport allows. (TLS errors fail every request of the
// context; file: from a page of another origin the engine never loads.)
// loopbackOnly (a program whose network is a memory loader): every address
// but loopback is blocked, https and web sockets too.
std::string contentRulesFor(const std::string& cleartextHosts, bool loopbackOnly) {
  auto escape = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::string_view(".*+?^$()[]{}|\\/").find(c) != std::string_view::npos) out += "\\";
      out += c;
    }
    return out;
  };
  auto rule = [](const std::string& filter, const char* action) {
    return "{\"trigger\":{\"url-filter\":" + javaScriptStringLiteral(filter) + "},\"action\":{\"type\":\"" + action + "\"}}";
  };
  std::vector<std::string> rules = {rule("^http:", "block"),
                                    rule("^http://127\\.[0-9]+\\.[0-9]+\\.[0-9]+[:/]", "ignore-previous-rules"),
                                    rule("^http://localhost[:/]", "ignore-previous-rules"),
                                    rule("^http://\\[::1\\][:/]", "ignore-previous-rules")};
  if (loopbackOnly) {
    rules = {rule("^https?:", "block"), rule("^wss?:", "block")};
    for (const char* scheme : {"^https?://", "^wss?://"})
      for (const char* host : {"127\\.[0-9]+\\.[0-9]+\\.[0-9]+[:/]", "localhost[:/]", "\\[::1\\][:/]"})
        rules.push_back(rule(std::string(scheme) + host, "ignore-previous-rules"));
    std::string out = "[";
    for (size_t i = 0; i < rules.size(); ++i) out += (i ? "," : "") + rules[i];
    return out + "]";
  }
  size_t pos = 0;
  while (pos <= cleartextHosts.size()) {
    const size_t comma = std::min(cleartextHosts.find(',', pos), cleartextHosts.size());
    std::string host;
    for (size_t i = pos; i < comma; ++i)
      if (cleartextHosts[i] != ' ' && cleartextHosts[i] != '\t')
        host.push_back(char(std::tolower(static_cast<unsigned char>(cleartextHosts[i]))));
    if (!host.empty()) rules.push_back(rule("^http://" + escape(host) + "[:/]", "ignore-previous-rules"));
    pos = comma + 1;
  }
  std::string out = "[";
  for (size_t i = 0; i < rules.size(); ++i) out += (i ? "," : "") + rules[i];
  return out + "]";
}

// The compiled rules of the current settings (made again when they change);
// null when the engine could not compile them.
struct ContentRules {
  std::string source;
  WebKitUserContentFilter* filter = nullptr;
};

ContentRules& currentRules() {
  static ContentRules rules;
  const bool loopbackOnly = net::MemoryLoader::isInstalled();
  const std::string source =
      contentRulesFor(loopbackOnly ? std::string() : pf::Settings::stringForKey("FQ_CLEARTEXT_HOSTS"), loopbackOnly);
  if (rules.filter && rules.source == source) return rules;
  // The store's folder lives as long as one compilation.
  gchar* folder = g_dir_make_tmp("fernquill-web-XXXXXX", nullptr);
  if (!folder) return rules;
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
  Answer<WebKitUserContentFilter*> a;
  *a.value = nullptr;
  GBytes* bytes = g_bytes_new(source.data(), source.size());
  webkit_user_content_filter_store_save(
      store, "transport", bytes, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AnswerHolder<WebKitUserContentFilter*>> h(
            static_cast<AnswerHolder<WebKitUserContentFilter*>*>(data));
        GError* error = nullptr;
        *h->value = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result,
                                                                 &error);
        if (error) pf::Console::log(std::string("web engine: content rules not compiled: ") + error->message);
        g_clear_error(&error);
        *h->done = true;
      },
      holderOf(a));
  g_bytes_unref(bytes);
  if (iterateUntil(a.done, 10) && *a.value) {
    if (rules.filter) webkit_user_content_filter_unref(rules.filter);
    rules.filter = *a.value;
    rules.source = source;
    // The compiled rules stay in memory; their file is not kept.
    auto removed = std::make_shared<bool>(false);
    webkit_user_content_filter_store_remove(
        store, "transport", nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<bool>> done(static_cast<std::shared_ptr<bool>*>(data));
          webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
          **done = true;
        },
        new std::shared_ptr<bool>(removed));
    iterateUntil(removed, 5);
  }
  g_object_unref(store);
  g_rmdir(folder);
  g_free(folder);
  return rules;
}

// --- TLS ------------------------------------------------------------------

// A certificate the system store does not know is trusted when the CA file
// of the platform's transport verifies its chain for `host` and nothing but
// the issuer was wrong with it.
bool caFileVouchesFor(GTlsCertificate* cert, const std::string& host) {
  const std::string ca = pf::Settings::stringForKey("FQ_HTTP_CA_FILE");
  if (ca.empty() || host.empty() || !cert) return false;
  GError* err = nullptr;
  GTlsDatabase* db = g_tls_file_database_new(ca.c_str(), &err);
  if (!db) {
    g_clear_error(&err);
    return false;
  }
  GSocketConnectable* identity = g_network_address_new(host.c_str(), 0);
  GTlsCertificateFlags flags =
      g_tls_database_verify_chain(db, cert, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
                                  G_TLS_DATABASE_VERIFY_NONE, nullptr, &err);
  const bool ok = !err && flags == 0;
  g_clear_error(&err);
  g_object_unref(identity);
  g_object_unref(db);
  return ok;
}

bool trustedByCAFile(GTlsCertificate* cert, GTlsCertificateFlags errors, const std::string& host) {
  return errors == G_TLS_CERTIFICATE_UNKNOWN_CA && caFileVouchesFor(cert, host);
}

// Before the engine first connects to an https host while FQ_HTTP_CA_FILE is
// set: the host's certificate is read (a handshake of our own that trusts
// nothing yet) and, when the CA file vouches for it, handed to the engine,
// so that the page's form posts and requests to that host are trusted too
// (a failed load is loaded again, a post could not be). Then `then` runs;
// once per CA file and host.
// The certificate is handed to `ctx`, whose hosts done so far `primed`
// holds.
void primeTrust(WebKitWebContext* ctx, std::set<std::string>& primed, const std::string& url,
                std::function<void()> then) {
  const std::string ca = pf::Settings::stringForKey("FQ_HTTP_CA_FILE");
  auto parsed = net::URL::parse(url);
  if (ca.empty() || !parsed || !parsed->isHTTPS() || parsed->host().empty()) return then();
  const int port = parsed->port() > 0 ? parsed->port() : 443;
  if (!primed.insert(ca + "|" + parsed->host() + ":" + std::to_string(port)).second) return then();
  struct Job {
    std::string host;
    std::function<void()> then;
    WebKitWebContext* context;  // a reference of its own
    GIOStream* tls = nullptr;
    ~Job() {
      if (tls) g_object_unref(tls);
      then();
      g_object_unref(context);
    }
  };
  auto* job = new Job{parsed->host(), std::move(then), WEBKIT_WEB_CONTEXT(g_object_ref(ctx))};
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, 5);
  g_socket_client_connect_to_host_async(
      client, job->host.c_str(), guint16(port), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GSocketConnection* tcp = g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, nullptr);
        if (!tcp) return;
        GSocketConnectable* identity = g_network_address_new(job->host.c_str(), 0);
        job->tls = g_tls_client_connection_new(G_IO_STREAM(tcp), identity, nullptr);
        g_object_unref(identity);
        g_object_unref(tcp);
        if (!job->tls) return;
        g_signal_connect(job->tls, "accept-certificate",
                         G_CALLBACK(+[](GTlsConnection*, GTlsCertificate*, GTlsCertificateFlags) -> gboolean {
                           return TRUE;  // only read here; the CA file decides below
                         }),
                         nullptr);
        GIOStream* tls = job->tls;
        g_tls_connection_handshake_async(
            G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<Job> job(static_cast<Job*>(data));
              GTlsConnection* c = G_TLS_CONNECTION(source);
              if (!g_tls_connection_handshake_finish(c, result, nullptr)) return;
              GTlsCertificate* cert = g_tls_connection_get_peer_certificate(c);
              if (caFileVouchesFor(cert, job->host))
                webkit_web_context_allow_tls_certificate_for_host(job->context, cert, job->host.c_str());
              g_io_stream_close(G_IO_STREAM(c), nullptr, nullptr);
            },
            job.release());
      },
      job);
  g_object_unref(client);
}

int errorCode(const GError* e) {
  if (!e) return net::URLErrorUnknown;
  if (e->domain == WEBKIT_NETWORK_ERROR) {
    switch (e->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return net::URLErrorCancelled;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return net::URLErrorUnsupportedURL;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return net::URLErrorResourceUnavailable;
      default: return net::URLErrorUnknown;
    }
  }
  if (e->domain == G_RESOLVER_ERROR) return net::URLErrorCannotFindHost;
  if (e->domain == G_TLS_ERROR) return net::URLErrorSecureConnectionFailed;
  if (e->domain == G_IO_ERROR) {
    switch (e->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return net::URLErrorCannotConnectToHost;
      case G_IO_ERROR_TIMED_OUT: return net::URLErrorTimedOut;
      case G_IO_ERROR_CONNECTION_CLOSED: return net::URLErrorNetworkConnectionLost;
      case G_IO_ERROR_HOST_NOT_FOUND: return net::URLErrorCannotFindHost;
      case G_IO_ERROR_CANCELLED: return net::URLErrorCancelled;
      default: return net::URLErrorUnknown;
    }
  }
  return net::URLErrorUnknown;
}

WebViewNavigationType navigationType(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebViewNavigationType::linkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebViewNavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebViewNavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebViewNavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebViewNavigationType::formResubmitted;
    default: return WebViewNavigationType::other;
  }
}


// The MIME type (lower-case; "text/html" when the answer names none) and the
// charset of an answer's Content-Type.
void contentTypeOf(const net::URLResponse& response, std::string* type, std::string* charset) {
  auto trim = [](std::string t) {
    const size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  auto lower = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t;
  };
  const std::string header = response.allHeaderFields.get("Content-Type");
  *type = lower(trim(header.substr(0, header.find(';'))));
  if (type->empty() || type->find('/') == std::string::npos) *type = "text/html";
  charset->clear();
  size_t at = header.find(';');
  while (at != std::string::npos) {
    const size_t next = header.find(';', at + 1);
    const std::string param = trim(header.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    const size_t eq = param.find('=');
    if (eq != std::string::npos && lower(trim(param.substr(0, eq))) == "charset") {
      std::string value = trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      *charset = value;
    }
    at = next;
  }
}

// --- The engine of one web view -------------------------------------------

class WebKitEngine : public WebViewEngine {
 public:
  explicit WebKitEngine(WebView& view) : view_(view), weak_(view.weak_from_this()) {
    ensureLoop();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // A page shown again goes through the engine again (its frames too), so
    // what the engine reports of its frames holds for it.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (view.ownWebsiteData) {
      // Website data of its own: a context of its own (its own page
      // process), never related to the program's views.
      ownContext_ = newEphemeralContext();
      web_ = WEBKIT_WEB_VIEW(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ownContext_, "settings", settings, nullptr));
    } else {
      // Every view of the program in one page process (by default each view
      // starts its own, some 150 MB): a view is made related to one that
      // lives.
      if (liveViews().empty())
        web_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "settings", settings, nullptr));
      else
        web_ = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", liveViews().front(), "settings", settings, nullptr));
      liveViews().push_back(web_);
    }
    g_object_unref(settings);
    window_ = gtk_offscreen_window_new();
    // The engine draws its view into the offscreen window's surface, which
    // nothing reads (the view draws the page's snapshot, which the page's
    // process makes): one pixel of memory, not a pixmap of the view's size
    // on the X server, filled through a shared-memory pool of cairo's.
    gtk_widget_realize(window_);
    g_signal_connect(gtk_widget_get_window(window_), "create-surface", G_CALLBACK(onCreateSurface), nullptr);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_));
    resize(view.bounds().size);
    gtk_widget_show_all(window_);
    applyRules();
    g_signal_connect(web_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(web_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(web_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(web_, "load-failed-with-tls-errors", G_CALLBACK(onTLSErrors), this);
    g_signal_connect(web_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(web_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    // The page drew something new (a script, an answer, a caret): the view
    // is drawn again.
    g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
  }

  static cairo_surface_t* onCreateSurface(GdkWindow*, gint, gint, gpointer) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  }

  // The engine's views on the program's context, oldest first.
  static std::vector<WebKitWebView*>& liveViews() {
    static std::vector<WebKitWebView*> views;
    return views;
  }

  ~WebKitEngine() override {
    liveViews().erase(std::remove(liveViews().begin(), liveViews().end(), web_), liveViews().end());
    *alive_ = false;
    if (handle_) handle_->cancel();
    g_signal_handlers_disconnect_by_data(web_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    webkit_web_view_stop_loading(web_);
    gtk_widget_destroy(window_);
    if (ownContext_) {
      // Its website data goes with it.
      webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(ownContext_),
                                        WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
      g_object_unref(ownContext_);
    }
  }

  void load(const net::URLRequest& r) override {
    ensureLoop();
    const std::string url = r.URLString();
    if (lowerScheme(url) == "http") {
      auto parsed = net::URL::parse(url);
      if (!parsed || !net::transportAllowsURL(*parsed)) {
        // Refused before the engine sees it.
        post([url](WebKitEngine& e) {
          e.view_.engineDidFail(
              net::URLError::make(net::URLErrorAppTransportSecurityRequiresSecureConnection, url));
        });
        return;
      }
    }
    applyRules();
    shareCookies();
    const std::string& method = r.HTTPMethod();
    if ((method.empty() || method == "GET") && r.HTTPBody().empty()) {
      WebKitURIRequest* req = webkit_uri_request_new(url.c_str());
      if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(req))
        for (const auto& [name, value] : r.allHTTPHeaderFields().fields())
          soup_message_headers_append(h, name.c_str(), value.c_str());
      ownNext_ = true;
      webkit_web_view_load_request(web_, req);
      g_object_unref(req);
      return;
    }
    // A request with a method or body of its own goes through the URL layer
    // (its transport, its cookies); the engine shows the answer at its URL.
    if (handle_) handle_->cancel();
    auto alive = alive_;
    WebView* view = &view_;
    net::URLRequest sent = r;
    if (ownContext_) sent.setHTTPShouldHandleCookies(false);
    handle_ = net::URLConnection::sendAsynchronousRequest_queue_completionHandler(
        sent, nullptr,
        [this, alive, view, url](std::optional<net::URLResponse> resp, std::optional<net::Bytes> data,
                                 std::optional<net::URLError> error) {
          if (!*alive) return;
          handle_.reset();
          if (error) {
            view->engineDidFail(*error);
            return;
          }
          response_ = resp ? *resp : net::URLResponse();
          const std::string at = resp && !resp->URL.empty() ? resp->URL : url;
          const std::string body = data ? std::string(data->begin(), data->end()) : std::string();
          std::string type, charset;
          contentTypeOf(response_, &type, &charset);
          primeTrust(at, [this, alive, body, at, type, charset] {
            if (!*alive) return;
            shareCookies();
            ownNext_ = true;
            keepResponse_ = true;
            // Shown as what the answer says it is: a text answer stays text.
            GBytes* bytes = g_bytes_new(body.data(), body.size());
            webkit_web_view_load_bytes(web_, bytes, type.c_str(), charset.empty() ? nullptr : charset.c_str(),
                                       at.c_str());
            g_bytes_unref(bytes);
          });
        });
  }

  void loadHTML(const std::string& html, const std::string& baseURL) override {
    ensureLoop();
    applyRules();
    shareCookies();
    ownNext_ = true;
    response_ = net::URLResponse();
    webkit_web_view_load_html(web_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
  }

  void stop() override {
    if (handle_) {
      handle_->cancel();
      handle_.reset();
      view_.engineDidFail(net::URLError::make(net::URLErrorCancelled, view_.request().URLString()));
      return;
    }
    stopRequested_ = true;
    webkit_web_view_stop_loading(web_);
  }
  void reload() override {
    shareCookies();
    webkit_web_view_reload(web_);
  }
  bool canGoBack() const override { return webkit_web_view_can_go_back(web_); }
  bool canGoForward() const override { return webkit_web_view_can_go_forward(web_); }
  void goBack() override {
    shareCookies();
    webkit_web_view_go_back(web_);
  }
  void goForward() override {
    shareCookies();
    webkit_web_view_go_forward(web_);
  }

  std::string evaluate(const std::string& script, double limitSeconds) override {
    auto answer = run(script, nullptr, limitSeconds);
    if (!answer) {
      // A page that never answers is stopped: its process ends, the view is
      // blank until the next load.
      webkit_web_view_terminate_web_process(web_);
      return {};
    }
    takeCookies();
    return *answer;
  }

  void draw(GraphicsContext& ctx, const Rect& bounds) override {
    // At the device scale of what is drawn into (the window's or the
    // snapshot's): the page is laid out at the view's size in CSS pixels and
    // rendered with that many device pixels each (page zoom), so its text
    // is as sharp as the rest of the screen.
    double sx = 1, sy = 0;
    cairo_user_to_device_distance(ctx.cairo(), &sx, &sy);
    setPixelScale(std::clamp(int(std::lround(std::hypot(sx, sy))), 1, 4));
    resize(bounds.size);
    // The page's pixels are taken again only when its page drew something
    // (a damage of its window), its size or scale changed or none are kept;
    // otherwise the kept ones are drawn. A page that draws nothing new
    // keeps showing what it drew, whatever the shared page process does
    // for other views meanwhile (its loads, its layouts), and a screen drawn
    // again for other views asks the page process for nothing.
    if (!shot_ || pageDrew_ || shotWidth_ != width_ || shotHeight_ != height_) {
      if (cairo_surface_t* s = takeSnapshot()) {
        shot_.reset(s);
        shotWidth_ = width_;
        shotHeight_ = height_;
        pageDrew_ = false;
      }
    }
    cairo_surface_t* s = shot_.get();
    if (!s) return;
    cairo_t* cr = ctx.cairo();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (w > 0 && h > 0) {
      cairo_save(cr);
      cairo_scale(cr, bounds.width() / w, bounds.height() / h);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }

  // The page's visible pixels from its process; null when it gives none in
  // three seconds (a late answer is dropped).
  cairo_surface_t* takeSnapshot() {
    Answer<cairo_surface_t*> a;
    *a.value = nullptr;
    webkit_web_view_get_snapshot(
        web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<AnswerHolder<cairo_surface_t*>> h(static_cast<AnswerHolder<cairo_surface_t*>*>(data));
          cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (*h->done) {
            if (s) cairo_surface_destroy(s);
            return;
          }
          *h->value = s;
          *h->done = true;
        },
        holderOf(a));
    if (!iterateUntil(a.done, 3)) {
      *a.done = true;
      return nullptr;
    }
    cairo_surface_t* s = *a.value;
    if (s && (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    return s;
  }

  void pointer(TouchPhase phase, Point at) override {
    GtkWidget* widget = GTK_WIDGET(web_);
    GdkWindow* win = gtk_widget_get_window(widget);
    if (!win) return;
    GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(win)));
    const guint32 time = guint32(g_get_monotonic_time() / 1000);
    auto send = [&](GdkEventType type) {
      GdkEvent* ev = gdk_event_new(type);
      if (type == GDK_MOTION_NOTIFY) {
        ev->motion.window = GDK_WINDOW(g_object_ref(win));
        ev->motion.send_event = TRUE;
        ev->motion.time = time;
        ev->motion.x = ev->motion.x_root = at.x * pixelScale_;
        ev->motion.y = ev->motion.y_root = at.y * pixelScale_;
        ev->motion.state = phase == TouchPhase::moved ? GDK_BUTTON1_MASK : 0;
      } else {
        ev->button.window = GDK_WINDOW(g_object_ref(win));
        ev->button.send_event = TRUE;
        ev->button.time = time;
        ev->button.x = ev->button.x_root = at.x * pixelScale_;
        ev->button.y = ev->button.y_root = at.y * pixelScale_;
        ev->button.button = 1;
        ev->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
      }
      gdk_event_set_device(ev, device);
      gtk_widget_event(widget, ev);
      gdk_event_free(ev);
    };
    switch (phase) {
      case TouchPhase::began:
        gtk_widget_grab_focus(widget);
        send(GDK_MOTION_NOTIFY);
        send(GDK_BUTTON_PRESS);
        break;
      case TouchPhase::moved: send(GDK_MOTION_NOTIFY); break;
      case TouchPhase::ended:
      case TouchPhase::cancelled: send(GDK_BUTTON_RELEASE); break;
      default: break;
    }
  }

  // Text goes to the page's focused field as the engine's own editing.
  void insertText(const std::string& text) override {
    evaluate("(function(t){var e=document.activeElement;if(!e)return;"
             "if(!document.execCommand('insertText',false,t)&&'value' in e)"
             "{e.value+=t;e.dispatchEvent(new Event('input',{bubbles:true}));}})(" +
                 javaScriptStringLiteral(text) + ")",
             2);
  }
  void deleteBackward() override { evaluate("document.execCommand('delete',false,null)", 2); }
  void returnKey() override {
    evaluate("(function(){var e=document.activeElement;if(e&&e.form){e.form.requestSubmit();}})()", 2);
  }
  void moveFocus(bool backward) override {
    evaluate(std::string("(function(back){var l=Array.prototype.filter.call(document.querySelectorAll("
                         "'input:not([type=hidden]),textarea,select,button,a[href]'),function(e){"
                         "return !e.disabled&&e.offsetParent!==null;});if(!l.length)return;"
                         "var i=l.indexOf(document.activeElement);"
                         "i=i<0?(back?l.length-1:0):(i+(back?l.length-1:1))%l.length;l[i].focus();})(") +
                 (backward ? "true" : "false") + ")",
             2);
  }

 private:
  // The context the view runs in.
  WebKitWebContext* webContext() const { return ownContext_ ? ownContext_ : context(); }
  // The platform's cookie store into the engine (with the engine's news
  // first), and the engine's cookies into the store: only for the program's
  // views, never for one with website data of its own.
  void shareCookies() {
    if (!ownContext_) pushCookies();
  }
  void takeCookies() {
    if (!ownContext_) pullCookies();
  }
  // Trust of the CA file for the host of `url` in the view's context.
  void primeTrust(const std::string& url, std::function<void()> then) {
    static std::set<std::string> programPrimed;
    platform::ui::web::primeTrust(webContext(), ownContext_ ? primed_ : programPrimed, url, std::move(then));
  }

  // The script's answer; nothing when `limitSeconds` pass first.
  std::optional<std::string> run(const std::string& script, const char* world, double limitSeconds) {
    ensureLoop();
    Answer<std::string> a;
    webkit_web_view_evaluate_javascript(
        web_, script.c_str(), gssize(script.size()), world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<AnswerHolder<std::string>> h(static_cast<AnswerHolder<std::string>*>(data));
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (v) {
            if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
              char* text = jsc_value_to_string(v);
              if (text) *h->value = text;
              g_free(text);
            }
            g_object_unref(v);
          }
          *h->done = true;
        },
        holderOf(a));
    if (!iterateUntil(a.done, limitSeconds)) return std::nullopt;
    return *a.value;
  }

  // The transport's content rules of the current settings on this view.
  void applyRules() {
    WebKitUserContentFilter* filter = currentRules().filter;
    if (!filter || filter == appliedRules_) return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(web_);
    webkit_user_content_manager_remove_all_filters(manager);
    webkit_user_content_manager_add_filter(manager, filter);
    appliedRules_ = filter;
  }

  // Device pixels a point of the page takes (its zoom level).
  void setPixelScale(int scale) {
    if (scale == pixelScale_) return;
    pixelScale_ = scale;
    webkit_web_view_set_zoom_level(web_, scale);
  }

  // The widget in device pixels: the view's size times the pixel scale.
  void resize(Size size) {
    const int w = std::max(1, int(std::lround(size.width * pixelScale_)));
    const int h = std::max(1, int(std::lround(size.height * pixelScale_)));
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    gtk_widget_set_size_request(GTK_WIDGET(web_), w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    auto sized = std::make_shared<bool>(false);
    for (int i = 0; i < 50 && gtk_widget_get_allocated_width(GTK_WIDGET(web_)) != w; ++i) {
      *sized = false;
      g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
      g_main_context_iteration(nullptr, TRUE);
    }
  }

  // Decisions are taken on the run loop, not inside the engine's signal.
  void post(std::function<void(WebKitEngine&)> fn) {
    auto alive = alive_;
    std::weak_ptr<View> weak = weak_;
    pf::RunLoop::main().post([alive, weak, fn = std::move(fn), this] {
      auto keep = weak.lock();
      if (*alive && keep) fn(*this);
    });
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(d);
      if (webkit_response_policy_decision_is_main_frame_main_resource(rd)) {
        if (!self->keepResponse_) self->response_ = responseOf(webkit_response_policy_decision_get_response(rd));
      } else {
        // A frame's document is about to come into the page.
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
        const char* at = response ? webkit_uri_response_get_uri(response) : nullptr;
        const char* asked = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(rd));
        if (otherOrigin(at ? at : "", self->shownURL_) || otherOrigin(asked ? asked : "", self->shownURL_))
          self->otherOrigins_ = true;
      }
      return FALSE;
    }
    WebKitNavigationAction* a =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
    const bool redirect = webkit_navigation_action_is_redirect(a);
    // Where it comes from, as the engine has reported the page up to now:
    // the decision itself waits for the run loop, the page does not.
    Navigation n{uri ? uri : "", navigationType(webkit_navigation_action_get_navigation_type(a)),
                 self->ownNext_ && !redirect,
                 {!self->otherOrigins_, self->shownURL_, redirect, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION}};
    if (n.own) self->ownNext_ = false;
    g_object_ref(d);
    self->post([d, n](WebKitEngine& e) {
      if (e.allow(n)) {
        e.primeTrust(n.url, [d] {
          webkit_policy_decision_use(d);
          g_object_unref(d);
        });
      } else {
        webkit_policy_decision_ignore(d);
        g_object_unref(d);
      }
    });
    return TRUE;
  }

  // Whether a frame's document at `url` may be of another origin than the
  // page's document at `shown`: http, https and file documents of another
  // origin, and blob: documents made by one. (about: documents take the
  // origin of the document that made them; a data: frame is made by a
  // document of the page.)
  static bool otherOrigin(const std::string& url, const std::string& shown) {
    const std::string scheme = lowerScheme(url);
    if (scheme == "blob") return otherOrigin(url.substr(5), shown);
    if (scheme != "http" && scheme != "https" && scheme != "file") return false;
    auto u = net::URL::parse(url);
    auto page = net::URL::parse(shown);
    return !u || !page || !u->isSameOriginAs(*page);
  }

  struct Navigation {
    std::string url;
    WebViewNavigationType type;
    bool own;  // the view's own load, allowed by its delegate already
    WebViewNavigationSource source;  // with its redirect and new-window flags
  };

  // The origin rule and the delegate, the transport rules, the schemes the
  // engine loads: whether the engine may go on.
  bool allow(const Navigation& n) {
    const std::string scheme = lowerScheme(n.url);
    // The delegate hears of every navigation the page starts, also of one
    // the transport would refuse (an address it catches is never loaded).
    if (!n.own && !view_.engineShouldStart(net::URLRequest(n.url), n.type, n.source)) return false;
    applyRules();
    if (scheme == "http" || scheme == "https") {
      auto url = net::URL::parse(n.url);
      if (url && !net::MemoryLoader::admitsConnection(url->host(), url->port())) {
        view_.engineDidFail(net::URLError::make(net::URLErrorCannotConnectToHost, n.url, "answered from memory"));
        return false;
      }
      const bool downgrade = n.source.redirect && scheme == "http" && lowerScheme(lastURL_) == "https";
      if (!url || !net::transportAllowsURL(*url) || downgrade) {
        view_.engineDidFail(
            net::URLError::make(net::URLErrorAppTransportSecurityRequiresSecureConnection, n.url));
        return false;
      }
    }
    if (scheme != "http" && scheme != "https" && scheme != "file" && scheme != "about" && scheme != "data" &&
        scheme != "blob") {
      view_.engineDidFail(net::URLError::make(net::URLErrorUnsupportedURL, n.url));
      return false;
    }
    if (n.source.newWindow) {
      // No second window: the page opens in this view.
      ownNext_ = true;
      webkit_web_view_load_uri(web_, n.url.c_str());
      return false;
    }
    lastURL_ = n.url;
    if (!n.own && !n.source.redirect) {
      keepResponse_ = false;
      shareCookies();
    }
    return true;
  }

  static net::URLResponse responseOf(WebKitURIResponse* r) {
    net::URLResponse out;
    if (!r) return out;
    out.statusCode = int(webkit_uri_response_get_status_code(r));
    if (const char* u = webkit_uri_response_get_uri(r)) out.URL = u;
    out.expectedContentLength = int64_t(webkit_uri_response_get_content_length(r));
    if (SoupMessageHeaders* h = webkit_uri_response_get_http_headers(r))
      soup_message_headers_foreach(
          h,
          [](const char* name, const char* value, gpointer data) {
            static_cast<net::HTTPHeaders*>(data)->append(name, value);
          },
          &out.allHeaderFields);
    return out;
  }

  static void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->failed_ = false;
      self->tlsFailed_ = false;
      self->loading_ = true;
      const char* uri = webkit_web_view_get_uri(web);
      std::string url = uri ? uri : "";
      self->post([url](WebKitEngine& e) { e.view_.engineDidStart(url); });
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      const char* uri = webkit_web_view_get_uri(web);
      std::string url = uri ? uri : "";
      // A new document with no frame yet, at once: the navigations the
      // engine asks for from now on come from it.
      self->shownURL_ = url;
      self->otherOrigins_ = false;
      self->post([url](WebKitEngine& e) { e.view_.engineDidCommit(url); });
    } else if (event == WEBKIT_LOAD_FINISHED) {
      self->loading_ = false;
    }
    if (event == WEBKIT_LOAD_FINISHED && !self->failed_) {
      const char* uri = webkit_web_view_get_uri(web);
      std::string url = uri ? uri : "";
      self->post([url](WebKitEngine& e) {
        // The page's cookies reach the platform before anyone hears of the end.
        e.takeCookies();
        e.keepResponse_ = false;
        e.view_.engineDidFinish(url, e.response_);
      });
    }
  }

  static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    self->pageDrew_ = true;
    if (self->redrawPosted_) return FALSE;
    self->redrawPosted_ = true;
    self->post([](WebKitEngine& e) {
      e.redrawPosted_ = false;
      e.view_.setNeedsDisplay();
    });
    return FALSE;
  }

  // A page's alert, confirm and prompt are answered at once (dismissed,
  // declined, cancelled; a page may always be left): nothing waits for a
  // person while the view's scripts wait for the page.
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
      default: break;  // an alert is closed; a prompt answers null
    }
    return TRUE;
  }

  // The page's process ended (stopped after the script time limit, crashed,
  // out of memory): the view is blank, and a load still running fails.
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    const bool wasLoading = self->loading_;
    // Its page is gone: nothing of it is drawn until the next load.
    self->shot_.reset();
    self->pageDrew_ = true;
    self->loading_ = false;
    self->failed_ = true;
    const char* uri = webkit_web_view_get_uri(self->web_);
    const std::string url = uri ? uri : "";
    const int code =
        reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? net::URLErrorTimedOut : net::URLErrorNetworkConnectionLost;
    self->shownURL_.clear();
    self->otherOrigins_ = false;
    self->post([wasLoading, url, code](WebKitEngine& e) {
      e.view_.engineDidCommit("");
      if (wasLoading) e.view_.engineDidFail(net::URLError::make(code, url, "the page's process ended"));
    });
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    self->failed_ = true;
    self->loading_ = false;
    // Refusals of a navigation were reported when they were decided.
    if (error && (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR)) return TRUE;
    // A load refused for its certificate reports that alone; the engine's
    // own cancellations (a navigation refused, a load replaced) are not
    // failures the view asked for.
    if (self->tlsFailed_) return TRUE;
    if (errorCode(error) == net::URLErrorCancelled) {
      if (!self->stopRequested_) return TRUE;
      self->stopRequested_ = false;
    }
    const int code = errorCode(error);
    std::string url = uri ? uri : "";
    std::string detail = error && error->message ? error->message : "";
    self->post([code, url, detail](WebKitEngine& e) {
      e.view_.engineDidFail(net::URLError::make(code, url, detail));
    });
    return TRUE;
  }

  static gboolean onTLSErrors(WebKitWebView*, gchar* uri, GTlsCertificate* cert, GTlsCertificateFlags errors,
                              gpointer data) {
    auto* self = static_cast<WebKitEngine*>(data);
    self->failed_ = true;
    self->tlsFailed_ = true;
    std::string url = uri ? uri : "";
    g_object_ref(cert);
    self->post([url, cert, errors](WebKitEngine& e) {
      auto parsed = net::URL::parse(url);
      const std::string host = parsed ? parsed->host() : std::string();
      if (trustedByCAFile(cert, errors, host)) {
        webkit_web_context_allow_tls_certificate_for_host(e.webContext(), cert, host.c_str());
        e.ownNext_ = true;
        webkit_web_view_load_uri(e.web_, url.c_str());
      } else {
        e.view_.engineDidFail(net::URLError::make(net::URLErrorServerCertificateUntrusted, url));
      }
      g_object_unref(cert);
    });
    return TRUE;
  }

  WebView& view_;
  std::weak_ptr<View> weak_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // A view with website data of its own: its context (owned) and the hosts
  // whose certificate its context was given; null for the program's views.
  WebKitWebContext* ownContext_ = nullptr;
  std::set<std::string> primed_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_ = nullptr;
  int width_ = 0, height_ = 0;
  int pixelScale_ = 1;
  bool ownNext_ = false;
  bool failed_ = false;
  // Between a load's start and its end or failure.
  bool loading_ = false;
  bool tlsFailed_ = false;
  bool stopRequested_ = false;
  // The answer of a load made through the URL layer stays the page's answer.
  bool keepResponse_ = false;
  std::string lastURL_;
  // The main frame's document as the engine reported it, in its order: its
  // address, and whether a frame of another origin has come into it since.
  std::string shownURL_;
  bool otherOrigins_ = false;
  WebKitUserContentFilter* appliedRules_ = nullptr;
  bool redrawPosted_ = false;
  // The page's pixels as last taken, at that size; whether the page drew
  // since.
  struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceFree> shot_;
  int shotWidth_ = 0, shotHeight_ = 0;
  bool pageDrew_ = true;
  net::URLResponse response_;
  std::shared_ptr<net::URLLoadHandle> handle_;
};

}  // namespace

bool installWebEngine(std::string* error) {
  static bool gtkReady = false;
  if (!gtkReady) {
    if (!initGtkWithoutGL()) {
      if (error) *error = "GTK cannot open the display";
      return false;
    }
    gtkReady = true;
  }
  WebView::setEngineFactory([](WebView& view) { return std::make_unique<WebKitEngine>(view); });
  ensureLoop();
  return true;
}

void uninstallWebEngine() {
  WebView::setEngineFactory(nullptr);
  if (pf::RunLoop::main().waiter() == &glibWaiter()) pf::RunLoop::main().setWaiter(nullptr);
}

}  // namespace platform::ui::web
