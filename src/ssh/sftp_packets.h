#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fixdesk::ssh {

// SFTP version 3 packet types and codes.
inline constexpr std::uint8_t kSftpInit = 1, kSftpVersion = 2, kSftpOpen = 3, kSftpClose = 4, kSftpRead = 5;
inline constexpr std::uint8_t kSftpStatus = 101, kSftpHandle = 102, kSftpData = 103;
inline constexpr std::uint32_t kSftpVersion3 = 3, kSftpOpenRead = 1, kSftpStatusOk = 0, kSftpStatusEof = 1;

// What one read asks for.
inline constexpr std::uint32_t kSftpReadSize = 64 * 1024;
// The longest packet taken from a server. The largest reply we can get is a data reply to one read plus a
// few header bytes; four times that leaves room for any honest server, and a longer length means the
// stream is not SFTP (waiting for it would pile up bytes without end).
inline constexpr std::uint32_t kSftpMaxPacket = 4 * kSftpReadSize;

extern const base::Error ErrSftpBadPacket;  // "sftp: malformed packet"

// "sftp: packet of N bytes is too large"
base::Error sftpPacketTooLargeError(std::uint32_t length);

struct SftpPacket {
  std::uint8_t type = 0;
  std::uint32_t id = 0;   // a version reply has none: 0
  std::string_view body;  // what follows the id; valid until the next feed
};

// Cuts the server's byte stream into packets.
class SftpPacketReader {
 public:
  void feed(std::string_view bytes);
  // The next whole packet, or nullopt until more bytes come. An error once the stream cannot be SFTP: a
  // length of zero or above kSftpMaxPacket (known from the first four bytes), or a reply without an id.
  // The error sticks: nothing after it can be trusted.
  base::Result<std::optional<SftpPacket>> next();

 private:
  std::string in_;
  std::size_t pos_ = 0;  // the bytes before it were handed out
  std::optional<base::Error> broken_;
};

// Building requests.
void putU32(std::string& out, std::uint32_t v);
void putU64(std::string& out, std::uint64_t v);
void putString(std::string& out, std::string_view s);
// A whole packet: length, type, payload.
std::string sftpPacket(std::uint8_t type, std::string_view payload);

// Reading replies: each takes a field from the front of body; nullopt when it does not fit.
std::optional<std::uint32_t> takeU32(std::string_view& body);
std::optional<std::string_view> takeString(std::string_view& body);
// The error a status reply carries: "sftp: " and the server's message in lower case.
base::Error sftpStatusError(std::string_view body);

}  // namespace fixdesk::ssh
