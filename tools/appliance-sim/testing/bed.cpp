/*
 * Connects tests to the simulated LAN described by environment variables. Changes to an appliance
 * go through lan, which runs the script as a child process; ctl parses its answer, and save and
 * restore build on ctl. In contrast, get and hostKey contact an address directly over the network.
 */
#include "appliance-sim/testing/bed.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "netscan/child_process.h"
#include "netscan/interfaces.h"

namespace fixdesk::sim::testing {
namespace {

using namespace std::chrono_literals;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool Bed::onlyBedRoutes(std::string& why) const {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // header
  while (std::getline(routes, line)) {
    std::istringstream in(line);
    std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
    in >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask;
    auto dotted = [](const std::string& hex) {
      const unsigned long v = std::stoul(hex, nullptr, 16);  // little-endian in this file
      return netscan::dottedText(
          static_cast<std::uint32_t>(((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24)));
    };
    const std::string d = dotted(dest), m = dotted(mask);
    if (d == net_ + ".0" && m == "255.255.255.0") continue;
    if (!hidden_.empty() && d == hidden_ && m == "255.255.255.255") continue;
    why = "route to " + d + "/" + m + " via " + iface;
    return false;
  }
  return true;
}

std::optional<Bed> Bed::fromEnvironment() {
  Bed bed;
  bed.net_ = env("FIXDESK_LAN_NET");
  bed.script_ = env("FIXDESK_LAN_SCRIPT");
  bed.hidden_ = env("FIXDESK_LAN_HIDDEN");
  // An unset or non-numeric count becomes 0, which the next check rejects.
  bed.count_ = std::atoi(env("FIXDESK_LAN_COUNT").c_str());
  if (bed.net_.empty() || bed.script_.empty() || bed.count_ < 1) return std::nullopt;
  return bed;
}

std::string Bed::serial(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "SN-%04d", i);
  return buf;
}

std::string Bed::mac(int i) {
  char buf[32];
  // The index fills the last two bytes: 300 gives 01:2c.
  std::snprintf(buf, sizeof buf, "02:fd:00:00:%02x:%02x", i / 256, i % 256);
  return buf;
}

std::string Bed::lan(std::vector<std::string> args) const {
  args.insert(args.begin(), script_);
  auto out = netscan::runChild(args, 10s);
  EXPECT_TRUE(out) << out.error().message();
  if (!out) return "";
  // A non-zero exit fails the test, but the output is still returned.
  EXPECT_EQ(out->exitStatus, 0) << out->stdoutText;
  auto text = out->stdoutText;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

base::Json Bed::ctl(int i, const std::string& patch) const {
  return base::Json::parse(lan({"ctl", std::to_string(i), patch}), nullptr, false);
}

std::string Bed::save(int i) const {
  auto state = ctl(i, "{}");
  // This flag is transient: it is left out so that restore does not write it back.
  state.erase("rebooting");
  return state.dump();
}

void Bed::restore(int i, const std::string& saved) const {
  // The poll's result is ignored, so the move and the patch are attempted even if the restart
  // outlasts ten seconds.
  pollUntil([&] { return !ctl(i, "{}").value("rebooting", false); }, 10s);
  lan({"move", std::to_string(i), home(i)});
  lan({"ctl", std::to_string(i), saved});
}

std::optional<base::Json> Bed::get(const std::string& address, const std::string& path) {
  httplib::Client client(address, 12200);
  // The second argument is microseconds: 0.3 s to connect, so silent addresses fail quickly.
  client.set_connection_timeout(0, 300'000);
  client.set_read_timeout(1, 0);
  auto res = client.Get(path.c_str());
  if (!res || res->status != 200) return std::nullopt;
  return base::Json::parse(res->body, nullptr, false);
}

std::string Bed::hostKey(const std::string& address) {
  auto out = netscan::runChild({"ssh-keyscan", "-T", "2", "-t", "ed25519", address}, 5s);
  if (!out) return "";
  const auto& line = out->stdoutText;
  const auto space = line.find(' ');
  // Dropping the leading host field lets keys read from different addresses be compared.
  return space == std::string::npos ? "" : line.substr(space + 1);
}

bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last check after the deadline covers a change during the final sleep, and means even a
  // zero limit calls done once.
  return done();
}

}  // namespace fixdesk::sim::testing
