// fixdesk-appliance-sim: one simulated appliance (device API, recovery agent, control endpoint,
// mDNS responder).

#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent_api.h"
#include "appliance_state.h"
#include "device_api.h"
#include "host.h"
#include "journal.h"
#include "journal_stream.h"
#include "log_collection.h"
#include "login_check.h"
#include "mdns_responder.h"
#include "netconfig_service.h"
#include "power_cycle.h"
#include "remote_support_api.h"

namespace {

using fixdesk::sim::Appliance;
using fixdesk::sim::ApplianceState;

// Printed whole to stdout for --help and appended to the bad-argument error on stderr. It is a raw
// string, so the quotes in the JSON examples need no escaping. Nothing links it to the parsing
// code: a new flag has to be added here and to the key chain in main as well.
constexpr const char* kUsage = R"(usage: fixdesk-appliance-sim [--flag=value ...]
  --serial=SN-0001          serial number ("pretty_serial_number")
  --model="Velorin V1"      model name ("pretty_model_name"; empty = not an appliance)
  --version=4.2.0-3-x       software version
  --tag=master              software tag (branch)
  --mac=02:fd:00:00:00:01   MAC of eth0 as "/network/status" reports it
  --wifi-mac=MAC            MAC of wlan0 (reported, skipped by the PC)
  --api-listen=0.0.0.0:12200
  --agent-listen=127.0.0.1:12000     recovery agent: GET /ping, POST /recover, POST /reboot,
                            POST /system/logs/create, GET /system/logs/result?task_id=ID
  --control-listen=127.0.0.1:12299   GET/POST /state (JSON patch of the state); GET /received;
                            GET /journal?lines=N&follow=1 (what the appliance's journalctl prints)
  --netcfg-listen=127.0.0.1:12720    network configuration service: GET /network/status,
                            /network/wifi/CODE, /network/wifi/CODE/status; POST
                            /network/ethernet/connect, /network/wifi/connect, /network/wifi/disconnect
  --logs-dir=DIR            where log bundles are written (default /var/tmp/fixdesk-sim-SERIAL)
  --admin-user=velorinadmin the login that remote-support credentials are checked against
  --mdns-port=5353          0 turns the responder off
  --iface=eth0              the interface a restart takes down (and readdresses)
  --sshd-pid-file=PATH      the appliance's sshd: a restart kills its sessions,
  --host-key=PATH           a factory reset rewrites this key and sends it SIGHUP
  --patch=JSON              initial state patch, as POST /state takes it

State patch members (times in ms; GET /state shows them all, and "rebooting"):
  agent_version 3           the number "/ping" answers
  refuse "busy"             "busy": refuse a recovery while one runs, a health check
                            runs or a restart is due; "always"; "never"
  steps ["download","install","configure"], step_ms 1000
                            a recovery completes one step every step_ms
  fail_step ""              this step fails and ends the recovery with an error
  settle_ms 2000            factory reset: steps done, still in progress, then restart
  reboot_delay_ms 500       POST /reboot: from the reply to the restart
  reboot_ms 3000            a restart: link down and SSH sessions killed this long
  return_address ""         address after each restart (same prefix); "" keeps it
  new_host_key true         a factory reset makes a new SSH host key
  recovery_busy, health_busy false   report that work in progress
  mdns "full"|"ptr-only"|"off", fault {"mode","path","status","delay_ms"}|null,
  serial, model, version, tag, interfaces [{"code","mac"}]

Log collection (each task keeps the settings it was created with):
  logs_in_progress_polls 2  result reads answering "IN_PROGRESS" before the end (more
                            while the bundle is still being written)
  logs_outcome "SUCCESS"    the end: "SUCCESS", "ERROR", or "success" (lower case)
  logs_bundle_bytes 2097152 size of the tar.gz bundle, at most 104857600; random content
  logs_fault ""             "no_task_id", "no_file" (success without a path), "nonjson"

Remote support (device API /remote-support/...; writes only from the appliance's loopback):
  rs_enabled true           false: every remote-support call answers 503 with no body
  rs_send_status "sent"     "send_status" of a request's answer (anything else: queued)
  rs_minute_ms 60000        how long one granted minute lasts: access expires after
                            duration_minutes * rs_minute_ms
  rs_engineer ""            an e-mail: an engineer is connected to the current session
                            (phase "active", bytes counting) until access ends
  rs_history_max 50         the history keeps this many sessions, newest first
  rs_history [{"session_id","status","operator_email","closed_reason","created_at",
              "bytes_in","bytes_out"}]   the history; patching it ends the current session

Network configuration (the ethernet interface is --iface, read from the namespace; Wi-Fi
interfaces are the "wlan…" members of interfaces):
  eth_dhcp true, eth_dns ["1.1.1.1","8.8.8.8"]   what the ethernet interface reports (a change sets them)
  netcfg_apply_ms 300       from the answer to an ethernet change to its application: the
                            interface restarts with the new address (SSH sessions drop)
  netcfg_dhcp_address ""    the address a change to DHCP gives; "" keeps the current one
  wifi_networks [{"ssid","bssid","frequency","signal","encrypted","password"}]
                            what a scan finds (default: six, open and secured, -48 to -80 dBm,
                            one hidden, one with signal 0); joining a secured one takes its password
  wifi_connect_ms 300       how long joining takes
  wifi_report "completed"   "pending": connect answers "ASSOCIATING" and the status reports
                            "COMPLETED" only wifi_connect_ms later
  wifi_joined ""            BSSID of the joined network

Journal (journalctl -n N -f on the appliance):
  journal_rate 1            new lines per second; 0 stops them; far above what the link carries
                            (e.g. 1e9) the journal writes as fast as it can, keeping its newest lines

Request bodies as the services received them, newest last (at most 100), are read with
GET /received: [{"service","method","path","body","body_base64"}] ("body" is null when the
bytes are not UTF-8); the patch {"received":[]} empties the list.
)";

// Worker threads of the control endpoint. Each connected journal follower occupies one of them, so
// 63 followers alone still leave a worker for GET and POST /state.
constexpr std::size_t kControlThreads = 64;

// One "host:port" flag value after parseListen has split it, in the form Service::start binds to.
struct Listener {
  std::string host;
  int port;
};

bool parseListen(const std::string& text, Listener& out) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  out.host = text.substr(0, colon);
  out.port = std::atoi(text.c_str() + colon + 1);
  // atoi gives 0 for text that doesn't start with a number, so the lower bound rejects "host:" and
  // "host:abc" along with an explicit port 0.
  return out.port > 0 && out.port < 65536;
}

// One HTTP service on its own thread, stopped and joined when it goes away.
class Service {
 public:
  Service() = default;
  // Binds on the caller's thread so that a port in use shows up as false here, and starts the
  // serving thread only after that. Routes and the task queue have to be set on server()
  // beforehand, because requests may arrive as soon as this returns.
  bool start(const Listener& at) {
    if (!server_.bind_to_port(at.host, at.port)) return false;
    thread_ = std::jthread([this] { server_.listen_after_bind(); });
    return true;
  }
  // Waits for the accept loop to be running before stopping it: stop() does nothing on a server
  // that isn't running yet, and the join that follows would then wait forever. A service that was
  // never started has no joinable thread and skips the wait.
  ~Service() {
    while (thread_.joinable() && !server_.is_running()) std::this_thread::yield();
    server_.stop();
  }
  httplib::Server& server() { return server_; }

 private:
  // Declared before the thread on purpose. Members are destroyed in reverse order, so the jthread
  // joins while the server its lambda uses still exists.
  httplib::Server server_;
  std::jthread thread_;
};

// Returns the exit code 2 so that main can report and leave in one statement, as in "return
// fail(...)".
int fail(const std::string& message) {
  std::fprintf(stderr, "fixdesk-appliance-sim: %s\n", message.c_str());
  return 2;
}

}  // namespace

// Turns the flags into an initial ApplianceState, builds the four HTTP services and the mDNS
// responder around one shared Appliance, then sleeps until SIGINT or SIGTERM. The exit code is 0
// after --help or a signal and 2 for a bad argument or a port that cannot be bound.
int main(int argc, char** argv) {
  // Seeds the defaults, so the later flags["..."] lookups of these keys find a value. The flags
  // that describe the appliance, and "patch", are absent unless given, which is how the code below
  // tells whether there is a patch to apply.
  std::map<std::string, std::string> flags = {{"api-listen", "0.0.0.0:12200"},
                                              {"agent-listen", "127.0.0.1:12000"},
                                              {"netcfg-listen", "127.0.0.1:12720"},
                                              {"control-listen", "127.0.0.1:12299"},
                                              {"mdns-port", "5353"},
                                              {"iface", "eth0"},
                                              {"sshd-pid-file", ""},
                                              {"logs-dir", ""},
                                              {"admin-user", "velorinadmin"},
                                              {"host-key", ""}};
  ApplianceState state;
  // The entry at index 0 has to exist before the flags are applied, since --mac writes to
  // interfaces[0] while --wifi-mac appends a second entry.
  state.interfaces = {{"eth0", "02:fd:00:00:00:01"}};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The first '=' ends the name, so a value may contain more of them: --patch={"tag":"a=b"}
    // keeps its second one.
    auto eq = arg.find('=');
    if (!arg.starts_with("--") || eq == std::string::npos) return fail("bad argument " + arg + "\n" + kUsage);
    // The "--" check above guarantees eq is at least 2, so the length cannot wrap. For "--mac=X"
    // eq is 5 and the key is the 3 characters "mac". A repeated flag overwrites the earlier value.
    flags[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
  }
  // The map yields keys in alphabetical order, not in command-line order, so no branch may depend
  // on another having run. The last condition lists the flags that are read later; anything else
  // is refused, which catches misspelt names.
  for (const auto& [key, value] : flags) {
    if (key == "serial")
      state.serial = value;
    else if (key == "model")
      state.model = value;
    else if (key == "version")
      state.version = value;
    else if (key == "tag")
      state.tag = value;
    else if (key == "mac")
      state.interfaces[0].mac = value;
    else if (key == "wifi-mac")
      state.interfaces.push_back({"wlan0", value});
    else if (key != "api-listen" && key != "agent-listen" && key != "control-listen" && key != "mdns-port" &&
             key != "iface" && key != "sshd-pid-file" && key != "host-key" && key != "patch" && key != "logs-dir" &&
             key != "netcfg-listen" && key != "admin-user")
      return fail("unknown flag --" + key);
  }
  // Applied after the individual flags, so where both set the same member the patch wins.
  if (auto p = flags.find("patch"); p != flags.end()) {
    std::string error;
    // With exceptions turned off, malformed JSON comes back as a discarded value, which is tested
    // before applyPatch gets to see it.
    auto patch = nlohmann::json::parse(p->second, nullptr, false);
    if (patch.is_discarded() || !fixdesk::sim::applyPatch(state, patch, error)) return fail("bad --patch: " + error);
  }
  // All four addresses are checked before any service or thread exists, so a typo ends the program
  // with nothing to undo.
  Listener api, agent, control, netcfg;
  if (!parseListen(flags["api-listen"], api)) return fail("bad --api-listen");
  if (!parseListen(flags["agent-listen"], agent)) return fail("bad --agent-listen");
  if (!parseListen(flags["control-listen"], control)) return fail("bad --control-listen");
  if (!parseListen(flags["netcfg-listen"], netcfg)) return fail("bad --netcfg-listen");
  const int mdnsPort = std::atoi(flags["mdns-port"].c_str());
  // Derived after the patch, so a serial set by --patch also names the directory: serial "SN-0001"
  // gives /var/tmp/fixdesk-sim-SN-0001.
  if (flags["logs-dir"].empty()) flags["logs-dir"] = "/var/tmp/fixdesk-sim-" + state.serial;

  // Signals are taken by sigwait below, never by another thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Has to run before the first thread is created, because new threads inherit the mask. A thread
  // with these signals unblocked would let their default action end the process without the
  // orderly shutdown below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Appliance, Journal and Host stay outside the inner block because everything in it keeps
  // working with them until it is destroyed.
  Appliance appliance(state);
  fixdesk::sim::Journal journal("velorin", state.journalRate);
  int status = 0;
  fixdesk::sim::Host host(
      {.iface = flags["iface"], .sshdPidFile = flags["sshd-pid-file"], .hostKey = flags["host-key"]});
  {
    fixdesk::sim::PowerCycle power(appliance, host);
    fixdesk::sim::LogCollection logs(appliance, journal, flags["logs-dir"]);
    fixdesk::sim::NetconfigService network(appliance, host, journal);
    // Declared after power, logs and network, and so destroyed before them: the serving threads
    // are joined while the objects their handlers use are still there.
    Service deviceApi, agentApi, controlApi, netcfgApi;
    network.addRoutes(netcfgApi.server());
    fixdesk::sim::addDeviceApi(deviceApi.server(), appliance);
    fixdesk::sim::addRemoteSupportApi(
        deviceApi.server(), appliance, journal,
        [admin = flags["admin-user"]](const std::string& user, const std::string& password) {
          return fixdesk::sim::checkLogin(admin, user, password);
        });
    fixdesk::sim::addAgentApi(agentApi.server(), appliance, power, logs, journal);
    fixdesk::sim::addControlApi(controlApi.server(), appliance);
    // Shares the control port with /state, so its long-lived followers compete with ordinary
    // control requests for the same workers.
    fixdesk::sim::addJournalStream(controlApi.server(), journal, appliance);
    // A journal follower holds its thread until the journal's next line shows its client gone;
    // with the rate at 0 that is never, so followers must not starve the control endpoint.
    controlApi.server().new_task_queue = [] { return new httplib::ThreadPool(kControlThreads); };
    // If a later bind fails, the return unwinds the block: services already running are stopped
    // and joined, and those not yet started have nothing to wait for.
    if (!deviceApi.start(api)) return fail("cannot listen on " + flags["api-listen"]);
    if (!agentApi.start(agent)) return fail("cannot listen on " + flags["agent-listen"]);
    if (!controlApi.start(control)) return fail("cannot listen on " + flags["control-listen"]);
    if (!netcfgApi.start(netcfg)) return fail("cannot listen on " + flags["netcfg-listen"]);
    // Stays null when the port is 0. As the last object in the block it is the first to go at
    // shutdown.
    std::unique_ptr<fixdesk::sim::MdnsResponder> responder;
    if (mdnsPort > 0) {
      responder = std::make_unique<fixdesk::sim::MdnsResponder>(appliance, static_cast<std::uint16_t>(mdnsPort));
      // A responder that cannot start is reported but not fatal; the HTTP services keep running
      // without mDNS.
      if (!responder->error().empty())
        std::fprintf(stderr, "fixdesk-appliance-sim: mdns: %s\n", responder->error().c_str());
    }
    // Printed once all four ports are bound, so a script that waits for this line can connect
    // straight away.
    std::fprintf(stderr, "fixdesk-appliance-sim: %s ready on %s\n", state.serial.c_str(), flags["api-listen"].c_str());
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Both stops must come before the closing brace. The Service destructors there join the
    // serving threads, and a request still being held or a follower still streaming would keep
    // that join waiting.
    appliance.stop();  // releases requests held by a silent fault
    journal.stop();    // and ends the journal's followers
  }
  return status;
}
