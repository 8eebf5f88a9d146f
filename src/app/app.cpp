/*
 * Assembles the application object for real use and holds its lifetime hooks. NewApp fills the
 * App's replaceable function fields with closures over the SSH, resolver and device clients; the
 * App's other methods then work through those fields. Settings are loaded afresh on each dial,
 * host-key check and password check, and the dialler reads the admin password afresh too, so no
 * copy of either is kept between calls. Dialling, checking and forgetting host keys share one
 * known-hosts path, which is what lets a forgotten key affect the next dial. The UI context
 * arrives later through startup and is reached under its own mutex.
 */
#include "app/app.h"

#include <chrono>

#include <netdb.h>
#include <sys/socket.h>

#include <memory>

#include "app/password.h"
#include "platform/admin_password.h"
#include "app/wiring.h"
#include "ssh/client.h"
#include "ssh/known_hosts.h"

namespace fixdesk::app {

using namespace std::chrono_literals;

namespace {

// The closure keeps a plain pointer to the App that stores it. That holds because the App cannot
// be copied and NewApp creates it on the heap, so its address does not change. The client is
// looked up at call time, so a replaced vftool field takes effect here.
void wireVersionOps(App& a) {
  a.readVersion = [app = &a](const std::string& key) -> base::Result<double> {
    auto conn = app->connFor(key);
    if (!conn) return base::fail(conn.error());
    return app->vftool->Version(**conn);
  };
}

// Unlike readVersion, these closures copy the shared pointer now. The vftool field must be set
// before this runs, and replacing the field later does not reach them, though changes inside the
// same client object do.
void wireOperationOps(App& a) {
  a.readStatus =
      [v = a.vftool](
          const std::string& address) -> base::Result<std::pair<vftool::RecoveryStatus, vftool::HealthCheckStatus>> {
    // The two reads run one after the other and the first error ends the call, so a caller gets
    // both statuses or none.
    auto [recovery, rerr] = v->RecoveryStatusFor(address);
    if (!rerr) return base::fail(rerr.error());
    auto [health, herr] = v->HealthCheckStatusFor(address);
    if (!herr) return base::fail(herr.error());
    return std::pair{std::move(recovery), std::move(health)};
  };
  a.reachable = [v = a.vftool](const std::string& address) { return v->Reachable(address); };
}

// The system resolver's addresses for a host name, IPv4 ones first: the device API's URLs are
// written for IPv4.
base::Result<std::vector<std::string>> resolveHost(const std::string& name) {
  addrinfo hints{};
  // The family stays unspecified, so IPv4 and IPv6 answers both come back. Without a socket type
  // the resolver may list the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); rc != 0) return base::fail(gai_strerror(rc));
  // Frees the resolver's list on whichever way the function is left from here.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
  std::vector<std::string> v4, v6;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    char host[NI_MAXHOST];
    // Turns the address into its numeric text with no reverse lookup. An address that cannot be
    // converted is skipped, so the result can be empty without an error.
    if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    auto& list = ai->ai_family == AF_INET ? v4 : v6;
    // Keeps the first of equal addresses and the resolver's order within a family: A(v6), B(v4),
    // C(v4), B(v4) comes out as B, C, A.
    if (std::find(list.begin(), list.end(), host) == list.end()) list.emplace_back(host);
  }
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

ssh::ClientOptions sshClientOptions(const std::filesystem::path& configDir) {
  ssh::ClientOptions options;
  options.knownHostsPath = platform::knownHostsPath(configDir);
  return options;
}

}  // namespace

std::unique_ptr<App> NewApp(std::function<base::Result<platform::Settings>()> loadSettings) {
  auto a = std::make_unique<App>();
  a->registry = device::NewRegistry();
  a->scanner = fromNetscan(netscan::NewScanner());
  a->dial = sshDialer(loadSettings, platform::configDir());
  a->checkHostKey = sshHostKeyChecker(loadSettings, platform::configDir());
  a->sessions = std::make_shared<session::Manager>();
  // The loader is moved from here, so the copies for the dialler and the host-key checker have to
  // be made above this line.
  a->settings = std::move(loadSettings);
  a->configDir = platform::configDir();
  a->timing = opTiming{.poll = 1s, .grace = 3s, .missBudget = 3, .returnWait = 120s, .returnProbe = 2s};
  a->vftool = std::make_shared<vftool::Client>();
  a->resolve = resolveHost;
  // Stops at the first address that fails; those before it stay forgotten. An empty list succeeds.
  a->forgetHostKeys = [dir = platform::configDir()](const std::vector<std::string>& addresses) -> base::Result<void> {
    for (const auto& address : addresses) {
      if (auto r = ssh::forgetHost(platform::knownHostsPath(dir), address); !r) return base::fail(r.error());
    }
    return {};
  };
  wireSessionOps(*a);
  wireVersionOps(*a);
  wireOperationOps(*a);
  wireLogOps(*a);
  wireRemoteSupportOps(*a);
  wireNetConfigOps(*a);
  // Without a UI context the event is lost, as events before start-up are meant to be.
  a->emit = [app = a.get()](const std::string& name, const std::vector<base::Json>& payload) {
    // uiContext hands out its own reference and has released the lock by the time the event is
    // sent, so the context stays alive for the call and a handler may ask for it again.
    if (auto ctx = app->uiContext()) ctx->emitEvent(name, payload);
  };
  return a;
}

void App::startup(std::shared_ptr<platform::UiContext> context) {
  std::lock_guard lock(ctxMu_);
  ctx_ = std::move(context);
}

// Only the live sessions: scans, watchers and connections end with the process.
void App::shutdown() {
  // An App built without NewApp may have no session manager.
  if (sessions) sessions->CloseAll();
}

DialFunc sshDialer(std::function<base::Result<platform::Settings>()> loadSettings, std::filesystem::path configDir) {
  return [loadSettings = std::move(loadSettings), configDir = std::move(configDir)](
             const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
    auto settings = loadSettings();
    if (!settings) return base::fail(settings.error());
    // Read on each dial, after the settings, so a newly saved password serves the next connection.
    // Either failure is returned before the network is touched.
    auto password = platform::adminPassword(configDir);
    if (!password) return base::fail(password.error());
    auto client =
        ssh::VfSshClient::New(address, ssh::Account{settings->adminUser, *password}, sshClientOptions(configDir));
    if (!client) return base::fail(client.error());
    return std::shared_ptr<ssh::Connector>(std::move(*client));
  };
}

CheckHostKeyFunc sshHostKeyChecker(std::function<base::Result<platform::Settings>()> loadSettings,
                                   std::filesystem::path configDir) {
  return [loadSettings = std::move(loadSettings), configDir = std::move(configDir)](
             const std::string& address) -> base::Result<std::optional<ssh::HostKeyChange>> {
    auto settings = loadSettings();
    if (!settings) return base::fail(settings.error());
    // The check does not log in, so the password is left out and the stored one is not read. A key
    // change can thus be reported even when the password is unavailable.
    return ssh::checkHostKey(address, ssh::Account{settings->adminUser, {}}, sshClientOptions(configDir));
  };
}

void App::spawn(std::function<void()> work) {
  tasks_.spawn(std::move(work));
}

base::LinkedContext App::withAppLifetime(const base::Context& ctx) {
  return base::linkContexts(ctx, tasks_.context());
}

std::shared_ptr<platform::UiContext> App::uiContext() const {
  std::lock_guard lock(ctxMu_);
  return ctx_;
}

// Answers false when there is no loader or the settings cannot be read, so a failure never counts
// as a match. The stored digest is read anew each time, so a changed service password applies at
// once.
bool App::CheckPassword(const std::string& password) const {
  if (!settings) return false;
  auto s = settings();
  return s && bcryptMatches(password, s->serviceDigest);
}

}  // namespace fixdesk::app
