/*
 * Answers mDNS queries for the simulated appliance from one background thread. The constructor
 * opens the socket, joins the multicast group on each usable interface and starts the thread only
 * if all that worked; otherwise it leaves a reason in error_. For each query, run takes a fresh
 * snapshot of the appliance, lets answerFor match the questions against the names derived from the
 * serial, and sends the result by unicast or on every multicast link. Addresses are read from the
 * system for each answer, so a readdressed interface shows up without a restart. The destructor
 * wakes the thread through an eventfd and joins it before closing the descriptors.
 */
#include "mdns_responder.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "netscan/dns_message.h"
#include "netscan/interfaces.h"
#include "netscan/mdns_browser.h"

namespace fixdesk::sim {
namespace {

namespace dns = netscan::dns;
constexpr std::uint32_t kTtl = 120;
constexpr std::uint16_t kMqttPort = 1883;
// Both constants are the top bit of the 16-bit class field, but the meaning depends on where it
// stands: in a question it asks for a unicast reply, in a record it tells caches to replace what
// they hold. Class IN, which is 1, becomes 0x8001 with it.
constexpr std::uint16_t kUnicastResponse = 0x8000;
constexpr std::uint16_t kCacheFlush = 0x8000;

// IPv4 addresses of the interfaces that are up, without loopback. If the interfaces cannot be
// listed the result is empty, and answers then simply carry no A records.
std::vector<std::array<std::uint8_t, 4>> currentAddresses() {
  std::vector<std::array<std::uint8_t, 4>> out;
  auto list = netscan::listInterfaces();
  if (!list) return out;
  for (const auto& iface : *list) {
    if (iface.loopback || !iface.up) continue;
    for (const auto& a : iface.addresses)
      if (a.ip.size() == 4) out.push_back({a.ip[0], a.ip[1], a.ip[2], a.ip[3]});
  }
  return out;
}

// Letters and digits are lowered and anything else becomes '-', because serials may contain
// characters a host name can't: "SN_0001" gives "velorin-sn-0001.local.".
std::string lowerHost(const std::string& serial) {
  std::string h = "velorin-";
  for (char c : serial) h += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
  return h + ".local.";
}

struct Names {
  std::string service = netscan::kApplianceService;
  std::string instance;
  std::string host;
};

// The three names link the records: the PTR leads from service to instance, the SRV from instance
// to host, and the A records from host to addresses. Serial "SN-0001" gives the instance "Velorin
// SN-0001" followed by the service name.
Names namesFor(const ApplianceState& s) {
  return Names{.service = netscan::kApplianceService,
               .instance = "Velorin " + s.serial + "." + netscan::kApplianceService,
               .host = lowerHost(s.serial)};
}

// Every record we answer with lives kTtl; all but the shared PTR are unique to this appliance.
dns::Record record(const std::string& name, std::uint16_t type, bool unique) {
  dns::Record r;
  r.name = name;
  r.type = type;
  // Left off the PTR because other devices may hold PTR records under the same service name, and a
  // flush bit would evict theirs from the asker's cache.
  if (unique) r.klass = dns::kClassIN | kCacheFlush;
  r.ttl = kTtl;
  return r;
}
dns::Record ptrRecord(const Names& n) {
  auto r = record(n.service, dns::kTypePTR, false);
  r.target = n.instance;
  return r;
}
dns::Record srvRecord(const Names& n) {
  auto r = record(n.instance, dns::kTypeSRV, true);
  r.port = kMqttPort;
  r.target = n.host;
  return r;
}
dns::Record txtRecord(const Names& n, const ApplianceState& s) {
  auto r = record(n.instance, dns::kTypeTXT, true);
  r.texts = {"serial=" + s.serial, "model=" + s.model};
  return r;
}
std::vector<dns::Record> aRecords(const Names& n) {
  std::vector<dns::Record> out;
  for (const auto& a : currentAddresses()) {
    auto r = record(n.host, dns::kTypeA, true);
    r.ipv4 = a;
    out.push_back(r);
  }
  return out;
}

// The answer to a query, empty when nothing in it is ours.
dns::Message answerFor(const dns::Message& query, const ApplianceState& s) {
  const Names n = namesFor(s);
  // In "full" mode the related records travel along as additionals, so one exchange is enough. In
  // the other answering mode the asker gets just the record it asked for and has to query for the
  // rest.
  const bool full = s.mdnsMode == "full";
  dns::Message m;
  m.flags = dns::kFlagResponse | dns::kFlagAuthoritative;
  for (const auto& q : query.questions) {
    const bool any = q.type == dns::kTypeANY;
    if (dns::sameName(q.name, n.service) && (q.type == dns::kTypePTR || any)) {
      m.answers.push_back(ptrRecord(n));
      if (full) {
        m.additionals.push_back(srvRecord(n));
        m.additionals.push_back(txtRecord(n, s));
        for (auto& a : aRecords(n)) m.additionals.push_back(a);
      }
    } else if (dns::sameName(q.name, n.instance) && (q.type == dns::kTypeSRV || q.type == dns::kTypeTXT || any)) {
      // The two negated tests make an ANY question yield both records, while a plain SRV or TXT
      // question yields its own.
      if (q.type != dns::kTypeTXT) m.answers.push_back(srvRecord(n));
      if (q.type != dns::kTypeSRV) m.answers.push_back(txtRecord(n, s));
      if (full)
        for (auto& a : aRecords(n)) m.additionals.push_back(a);
    } else if (dns::sameName(q.name, n.host) && (q.type == dns::kTypeA || any)) {
      for (auto& a : aRecords(n)) m.answers.push_back(a);
    }
  }
  return m;
}

std::vector<std::pair<int, in_addr>> multicastLinks() {
  std::vector<std::pair<int, in_addr>> out;
  auto list = netscan::listInterfaces();
  if (!list) return out;
  for (const auto& iface : *list) {
    if (!iface.up || !iface.multicast || iface.loopback) continue;
    for (const auto& a : iface.addresses) {
      if (a.ip.size() != 4) continue;
      in_addr addr{};
      std::memcpy(&addr, a.ip.data(), 4);
      out.emplace_back(iface.index, addr);
      // One entry per interface is enough, since joining and sending are done per interface index;
      // a second address would send the same packet twice on one link.
      break;
    }
  }
  return out;
}

}  // namespace

// On any failure it returns early with error_ set and no thread running; the destructor copes with
// that half-built state.
MdnsResponder::MdnsResponder(Appliance& appliance, std::uint16_t port) : appliance_(appliance), port_(port) {
  sock_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sock_ < 0 || wake_ < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return;
  }
  // Address and port reuse let the responder share its port with another mDNS program on the same
  // machine.
  int one = 1;
  ::setsockopt(sock_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(sock_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error_ = std::string("bind: ") + std::strerror(errno);
    return;
  }
  // A single successful join is enough to run; an interface that refuses is passed over.
  int joined = 0;
  for (const auto& [index, local] : multicastLinks()) {
    ip_mreqn group{};
    inet_pton(AF_INET, "224.0.0.251", &group.imr_multiaddr);
    group.imr_address = local;
    group.imr_ifindex = index;
    if (::setsockopt(sock_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0) ++joined;
  }
  if (joined == 0) {
    error_ = "no interface could join the multicast group";
    return;
  }
  // mDNS packets are sent with an IP TTL of 255, whereas the system default for multicast is 1.
  int ttl = 255;
  ::setsockopt(sock_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

MdnsResponder::~MdnsResponder() {
  if (thread_.joinable()) {
    thread_.request_stop();
    // The thread sleeps in poll without a timeout, so the stop request alone would go unnoticed;
    // this write makes wake_ readable and ends the wait. The join must precede the closes, or the
    // thread could poll a closed descriptor.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (sock_ >= 0) ::close(sock_);
  if (wake_ >= 0) ::close(wake_);
}

void MdnsResponder::run(std::stop_token stop) {
  std::vector<std::uint8_t> buf(9000);
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{.fd = sock_, .events = POLLIN, .revents = 0}, {.fd = wake_, .events = POLLIN, .revents = 0}};
    if (::poll(fds, 2, -1) <= 0) continue;
    if (fds[1].revents != 0) break;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(sock_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    auto query = dns::decode(std::span(buf.data(), static_cast<std::size_t>(n)));
    // Also drops the responder's own multicast answers, which the group membership can deliver
    // back to this socket.
    if (!query || query->isResponse()) continue;
    const auto state = appliance_.snapshot();
    if (state.mdnsMode == "off") continue;
    auto answer = answerFor(*query, state);
    if (answer.answers.empty()) continue;

    const bool legacy = ntohs(from.sin_port) != port_;
    // One question with the unicast bit is enough to send the whole answer to the asker alone.
    const bool unicast =
        legacy || std::any_of(query->questions.begin(), query->questions.end(),
                              [](const dns::Question& q) { return (q.klass & kUnicastResponse) != 0; });
    if (legacy) {
      // A one-shot querier expects its id and questions back.
      answer.id = query->id;
      answer.questions = query->questions;
    }
    auto packet = dns::encode(answer);
    if (!packet) continue;
    if (unicast) {
      ::sendto(sock_, packet->data(), packet->size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
      continue;
    }
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(port_);
    inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
    // The outgoing interface is a setting of the one shared socket, so it is chosen again before
    // each send. With eth0 and wlan0 up, the same packet goes out twice, once on each link.
    for (const auto& [index, local] : multicastLinks()) {
      ip_mreqn via{};
      via.imr_address = local;
      via.imr_ifindex = index;
      ::setsockopt(sock_, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
      ::sendto(sock_, packet->data(), packet->size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    }
  }
}

}  // namespace fixdesk::sim
