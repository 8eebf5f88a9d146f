#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "base/clock.h"

namespace fixdesk::ssh {

inline constexpr int kDefaultPort = 22;
inline constexpr base::Duration kConnectTimeout = std::chrono::seconds(5);
inline constexpr base::Duration kKeepAliveInterval = std::chrono::seconds(15);
inline constexpr base::Duration kKeepAliveTimeout = std::chrono::seconds(5);
inline constexpr int kKeepAliveMisses = 2;
inline constexpr base::Duration kCommandBound = std::chrono::seconds(60);
// OpenSSH's sshd allows 10 sessions per connection (MaxSessions); an 11th open would fail, so opens
// beyond this many wait for a channel to close. Shells and streams hold a slot for their whole life.
inline constexpr std::size_t kMaxChannels = 10;
// A download may take as long as it needs, but not this long without a byte: the SFTP server may hang
// while the SSH server still answers keep-alives.
inline constexpr base::Duration kDownloadStallBound = std::chrono::seconds(60);
// Shells and streams may hold this many of them, so commands (a reboot, a status read) always find one.
inline constexpr std::size_t kMaxLiveSessions = 8;
// What a command may print: its output is kept whole until it ends.
inline constexpr std::size_t kMaxCommandOutput = 16u << 20;

// The appliance account every login uses; the password also answers sudo.
struct Account {
  std::string user;
  std::string password;
};

// What New needs besides the address and account. Timings are fields so tests can shrink them.
struct ClientOptions {
  std::filesystem::path knownHostsPath;
  base::Duration connectTimeout = kConnectTimeout;
  base::Duration keepAliveInterval = kKeepAliveInterval;
  base::Duration keepAliveTimeout = kKeepAliveTimeout;
  int keepAliveMisses = kKeepAliveMisses;
  base::Duration commandBound = kCommandBound;
  // How long opening a shell, a streamed command or a download may wait for a channel slot and the start.
  // Once started, a session lives until it ends and a download until it is done or the connection closes.
  base::Duration openBound = kCommandBound;
  std::size_t maxChannels = kMaxChannels;
  base::Duration downloadStallBound = kDownloadStallBound;
  std::size_t maxLiveSessions = kMaxLiveSessions;
  // Told the outcome of every keep-alive probe, on the keep-alive thread. It may Close the client, but
  // must not destroy it: the client's destructor joins that thread.
  std::function<void(bool alive)> onKeepAliveProbe;
};

}  // namespace fixdesk::ssh
