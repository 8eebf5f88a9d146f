/*
 * Browses the local links for a DNS service over one UDP socket and delivers the IPv4 addresses
 * found. browseService joins the multicast group, sends rounds of questions at the set times and
 * feeds each response to Browser, whose MdnsAnswers may ask follow-up questions through the same
 * socket. browseAddresses runs that loop on its own thread for a limited window and turns entries
 * into distinct address texts; collectAddresses and browseMDNS gather those into a list. Closing a
 * channel marks the end of its data, and each thread is joined before the channel it uses is
 * destroyed.
 */
#include "netscan/mdns_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "base/unique_fd.h"
#include "netscan/dns_message.h"
#include "netscan/mdns_answers.h"

namespace fixdesk::netscan {
namespace {

using base::Clock;

struct Link {
  int index;
  in_addr address;
};

in_addr toInAddr(const std::array<std::uint8_t, 4>& a) {
  in_addr out{};
  // Both sides hold the bytes in network order, so no swapping is needed.
  std::memcpy(&out, a.data(), 4);
  return out;
}

std::vector<Link> multicastLinks(const InterfaceLister& list) {
  std::vector<Link> links;
  auto interfaces = list ? list() : base::Result<std::vector<Interface>>(std::vector<Interface>{});
  // A missing lister or a failed listing gives no links, which browseService later reports as no
  // group joined.
  if (!interfaces) return links;
  for (const auto& iface : *interfaces) {
    if (!multicastCapable(iface)) continue;
    for (const auto& a : iface.addresses) {
      if (a.ip.size() != 4) continue;
      links.push_back(Link{.index = iface.index,
                           .address = toInAddr(std::array<std::uint8_t, 4>{a.ip[0], a.ip[1], a.ip[2], a.ip[3]})});
      // One address per interface is enough: a second would send each question twice on the same
      // link.
      break;
    }
  }
  return links;
}

// Port 5353 is shared with any other responder on the machine; when it cannot be had, an
// ephemeral port still gets unicast answers.
base::UniqueFd openSocket(std::uint16_t port) {
  for (std::uint16_t p : {port, std::uint16_t{0}}) {
    base::UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A socket that cannot be created ends the attempt; only a failed bind moves on to port 0,
    // where the system picks a free port.
    if (!static_cast<bool>(s)) return s;
    int one = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(p);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
  }
  return base::UniqueFd();
}

// Sends the questions of one browse and holds its answers. The callback given to answers_ captures
// this, so the object must stay where it was built.
class Browser {
 public:
  Browser(const BrowseOptions& options, std::vector<Link> links, base::UniqueFd sock)
      : options_(options),
        links_(std::move(links)),
        sock_(std::move(sock)),
        answers_(options.service, [this](const std::string& name, std::uint16_t type) { ask(name, type); }) {}

  void ask(const std::string& name, std::uint16_t type) {
    // Each question goes out once per round, however many packets reveal the same gap.
    if (!asked_.insert({name, type}).second) return;
    dns::Message q;
    q.questions.push_back(dns::Question{.name = name, .type = type, .klass = dns::kClassIN});
    auto packet = dns::encode(q);
    if (!packet) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(options_.port);
    to.sin_addr = toInAddr(kMdnsGroup);
    // The socket has a single outgoing multicast interface, so it is switched before each send to
    // reach every link.
    for (const auto& link : links_) {
      ip_mreqn via{};
      via.imr_address = link.address;
      via.imr_ifindex = link.index;
      ::setsockopt(sock_.get(), IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
      ::sendto(sock_.get(), packet->data(), packet->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }

  void newRound() {
    // Cleared first, or ask would drop every question already sent in an earlier round.
    asked_.clear();
    ask(options_.service, dns::kTypePTR);
    answers_.askMissing();
  }

  // Takes in what the packet tells; returns the instances that are now resolved or changed.
  std::vector<ServiceEntry> take(const dns::Message& m) { return answers_.take(m); }

  int fd() const { return sock_.get(); }

 private:
  // Held by reference: the options must outlive the browser.
  const BrowseOptions& options_;
  const std::vector<Link> links_;
  base::UniqueFd sock_;
  std::set<std::pair<std::string, std::uint16_t>> asked_;
  MdnsAnswers answers_;
};

}  // namespace

// Fails only while setting up. Once the loop runs, the end of the context or a refused send
// returns success.
base::Result<void> browseService(const base::Context& ctx, const BrowseOptions& options,
                                 base::Channel<ServiceEntry>& out) {
  auto links = multicastLinks(options.interfaces);
  base::UniqueFd sock = openSocket(options.port);
  if (!static_cast<bool>(sock)) return base::fail(base::errorf("mdns: socket: {}", std::strerror(errno)));
  // One joined link is enough to go on; the browse fails only when none could join.
  std::size_t joined = 0;
  for (const auto& link : links) {
    ip_mreqn group{};
    group.imr_multiaddr = toInAddr(kMdnsGroup);
    group.imr_address = link.address;
    group.imr_ifindex = link.index;
    if (::setsockopt(sock.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0) ++joined;
  }
  if (joined == 0) return base::fail("mdns: no interface could join the multicast group");
  int ttl = 255;
  ::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

  // Lets a cancel interrupt poll, which may otherwise wait without limit. The callback's handle is
  // declared after this descriptor and so is destroyed before it closes.
  base::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!static_cast<bool>(wake)) return base::fail(base::errorf("mdns: eventfd: {}", std::strerror(errno)));
  auto onCancel = ctx.onCancel([fd = wake.get()] {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
  });

  Browser browser(options, std::move(links), std::move(sock));
  const auto start = Clock::now();
  std::size_t nextQuery = 0;
  std::vector<std::uint8_t> buf(9000);
  while (!ctx.done()) {
    const auto now = Clock::now();
    // Sends every round that is due. The scan stops at the first later time, so queryAt must be in
    // ascending order.
    while (nextQuery < options.queryAt.size() && start + options.queryAt[nextQuery] <= now) {
      browser.newRound();
      ++nextQuery;
    }
    // Sleeps until the next round or the context's deadline, whichever is earlier; with neither,
    // poll gets -1 and waits for a packet or a cancel.
    auto until = nextQuery < options.queryAt.size() ? start + options.queryAt[nextQuery] : base::TimePoint::max();
    if (auto d = ctx.deadline(); d && *d < until) until = *d;
    int timeoutMs = -1;
    // The cast drops fractions, so one millisecond is added: 0.4 ms left would become 0 and spin,
    // but now waits 1 ms. A time already past gives 0.
    if (until != base::TimePoint::max())
      timeoutMs = static_cast<int>(
          std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
    pollfd fds[2] = {{.fd = browser.fd(), .events = POLLIN, .revents = 0},
                     {.fd = wake.get(), .events = POLLIN, .revents = 0}};
    // A timeout or an interrupted call goes back to the top, where due rounds and the context are
    // checked.
    if (::poll(fds, 2, timeoutMs) <= 0) continue;
    if (fds[1].revents != 0) break;
    // A steady stream of packets must not keep the window or a cancel from ending the browse.
    while (!ctx.done()) {
      // The socket does not block, so this drains what is queued and stops when nothing is left.
      ssize_t n = ::recv(browser.fd(), buf.data(), buf.size(), 0);
      if (n <= 0) break;
      auto message = dns::decode(std::span(buf.data(), static_cast<std::size_t>(n)));
      // Our own queries come back on the loop; only answers count.
      if (!message || !message->isResponse()) continue;
      for (auto& entry : browser.take(*message))
        if (!out.send(ctx, std::move(entry))) return {};
    }
  }
  return {};
}

// Ends when the window closes or the caller's context refuses a send. The channel is declared
// before the thread, so the join in the thread's destructor comes first.
void browseAddresses(const base::Context& ctx, const BrowseOptions& options, base::Channel<std::string>& out) {
  auto [windowCtx, cancel] = base::withTimeout(ctx, options.window);
  base::Channel<ServiceEntry> entries(16);
  // An error of the browse is dropped: the caller just sees no addresses.
  std::jthread browser([&, c = windowCtx] {
    (void)browseService(c, options, entries);
    // Without this the loop below would wait forever after the browse has ended.
    entries.close();
  });
  std::set<std::string> seen;
  while (auto entry = entries.recv()) {
    for (const auto& a : entry->ipv4) {
      if (a == std::array<std::uint8_t, 4>{0, 0, 0, 0}) continue;
      auto text =
          std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
      // The reader's context, not the window's: an address found late is still handed over.
      if (seen.insert(text).second && !out.send(ctx, std::move(text))) {
        cancel();  // the reader is gone: stop browsing before joining
        return;
      }
    }
  }
  cancel();
}

// Blocks until the browse returns and the channel is drained, and keeps the order of arrival. An
// empty function gives an empty list.
std::vector<std::string> collectAddresses(const base::Context& ctx, const AddressBrowse& browse) {
  std::vector<std::string> result;
  if (!browse) return result;
  base::Channel<std::string> found(16);
  std::jthread producer([&] {
    browse(ctx, found);
    found.close();
  });
  while (auto a = found.recv()) result.push_back(std::move(*a));
  return result;
}

std::vector<std::string> browseMDNS(const base::Context& ctx, const BrowseOptions& options) {
  // Capturing options by reference works because collectAddresses joins its thread before it
  // returns.
  return collectAddresses(
      ctx, [&](const base::Context& c, base::Channel<std::string>& out) { browseAddresses(c, options, out); });
}

}  // namespace fixdesk::netscan
