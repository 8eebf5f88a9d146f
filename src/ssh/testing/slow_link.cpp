/*
 * Relays a single TCP connection between a client and a server on loopback, with the server's
 * bytes held to a fixed amount per tick. start() opens the listening socket and hands it to a
 * thread, where run() forwards until either side ends, a call fails or the destructor sets stop_.
 * Client bytes are passed on as they come.
 */
#include "ssh/testing/slow_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fixdesk::ssh::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// send() may take only part of the data, so it repeats from where it stopped; MSG_NOSIGNAL turns a
// closed peer into a false return instead of a SIGPIPE.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

base::Result<std::unique_ptr<SlowLink>> SlowLink::start(int serverPort, std::size_t bytesPerTick) {
  base::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto a = loopback(0);
  socklen_t len = sizeof a;
  // Binding to port 0 lets the kernel choose a free port, which getsockname() writes back into a.
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener.get(), 1) != 0 || ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return base::fail(base::errorf("slow link: {}", std::strerror(errno)));
  }
  return std::unique_ptr<SlowLink>(new SlowLink(std::move(listener), ntohs(a.sin_port), bytesPerTick, serverPort));
}

SlowLink::SlowLink(base::UniqueFd listener, int port, std::size_t bytesPerTick, int serverPort)
    : listener_(std::move(listener)),
      port_(port),
      bytesPerTick_(bytesPerTick),
      thread_([this, serverPort] { run(serverPort); }) {}

SlowLink::~SlowLink() {
  // The polls in run() time out after about 10 ms, so the flag is seen even without traffic.
  stop_ = true;
  thread_.join();
}

void SlowLink::run(int serverPort) {
  pollfd waiting{listener_.get(), POLLIN, 0};
  while (!stop_ && ::poll(&waiting, 1, 10) <= 0) {
  }
  if (stop_) return;
  base::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  base::UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto to = loopback(serverPort);
  if (!client || !server || ::connect(server.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return;
  std::vector<char> buffer(std::max<std::size_t>(bytesPerTick_, 64 << 10));
  auto nextTick = std::chrono::steady_clock::now();
  while (!stop_) {
    pollfd fds[2] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
    const auto now = std::chrono::steady_clock::now();
    const bool serverTurn = now >= nextTick;
    // The server's side is read only once a tick: between ticks its data waits in the socket.
    const int wait = serverTurn ? 10 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(nextTick - now).count());
    // Between ticks the server's socket is left out, as its waiting data would make poll() return
    // at once and the loop spin.
    if (::poll(fds, serverTurn ? 2 : 1, wait) < 0) return;
    if (fds[0].revents != 0) {
      const auto n = ::recv(client.get(), buffer.data(), buffer.size(), 0);
      if (n <= 0 || !writeAll(server.get(), buffer.data(), static_cast<std::size_t>(n))) return;
    }
    if (serverTurn && fds[1].revents != 0) {
      const auto n = ::recv(server.get(), buffer.data(), bytesPerTick_, 0);
      if (n <= 0 || !writeAll(client.get(), buffer.data(), static_cast<std::size_t>(n))) return;
      // Counted from after the write, so a quiet spell earns no extra: 1000 bytes per tick stays
      // at most 100 kB a second.
      nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    }
  }
}

}  // namespace fixdesk::ssh::testing
