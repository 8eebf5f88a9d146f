/*
 * Translates between SFTP's big-endian wire format and C++ values. The reader collects bytes in
 * one buffer and cuts them at each length prefix, handing out views into that buffer; the take
 * functions then read fields off such a view, and the put functions build requests by appending.
 */
#include "ssh/sftp_packets.h"

#include <cctype>

namespace fixdesk::ssh {

const base::Error ErrSftpBadPacket("sftp: malformed packet");

base::Error sftpPacketTooLargeError(std::uint32_t length) {
  return base::errorf("sftp: packet of {} bytes is too large", length);
}

void SftpPacketReader::feed(std::string_view bytes) {
  // Handed-out bytes are dropped here and not in next(), which keeps body views valid until the
  // next feed. Waiting until they fill over half the buffer saves moving the rest for each small
  // packet.
  if (pos_ == in_.size()) {
    in_.clear();
    pos_ = 0;
  } else if (pos_ > in_.size() / 2) {
    in_.erase(0, pos_);
    pos_ = 0;
  }
  in_.append(bytes);
}

base::Result<std::optional<SftpPacket>> SftpPacketReader::next() {
  if (broken_) return base::fail(*broken_);
  std::string_view rest(in_.data() + pos_, in_.size() - pos_);
  const auto length = takeU32(rest);
  if (!length) return std::nullopt;
  if (*length < 1) broken_ = ErrSftpBadPacket;
  if (*length > kSftpMaxPacket) broken_ = sftpPacketTooLargeError(*length);
  if (broken_) return base::fail(*broken_);
  // pos_ has not moved, so the next call starts again at the same length field.
  if (rest.size() < *length) return std::nullopt;
  std::string_view body = rest.substr(0, *length);
  SftpPacket packet;
  packet.type = static_cast<std::uint8_t>(body[0]);
  body.remove_prefix(1);
  // A version reply carries the version number where others have an id; it stays in the body.
  if (packet.type != kSftpVersion) {
    const auto id = takeU32(body);
    if (!id) {
      broken_ = ErrSftpBadPacket;
      return base::fail(*broken_);
    }
    packet.id = *id;
  }
  packet.body = body;
  // The length does not count its own 4 bytes: a packet of length 9 moves pos_ by 13.
  pos_ += 4 + *length;
  return packet;
}

void putU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void putU64(std::string& out, std::uint64_t v) {
  putU32(out, static_cast<std::uint32_t>(v >> 32));
  putU32(out, static_cast<std::uint32_t>(v));
}

void putString(std::string& out, std::string_view s) {
  putU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

std::string sftpPacket(std::uint8_t type, std::string_view payload) {
  std::string packet;
  putU32(packet, static_cast<std::uint32_t>(payload.size() + 1));
  packet.push_back(static_cast<char>(type));
  packet.append(payload);
  return packet;
}

std::optional<std::uint32_t> takeU32(std::string_view& body) {
  if (body.size() < 4) return std::nullopt;
  // Where char is signed, a byte such as 0xff would otherwise widen to 0xffffffff and spoil the
  // higher bytes.
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(body[i])); };
  const std::uint32_t v = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  body.remove_prefix(4);
  return v;
}

std::optional<std::string_view> takeString(std::string_view& body) {
  std::string_view rest = body;
  const auto n = takeU32(rest);
  if (!n || rest.size() < *n) return std::nullopt;
  body = rest.substr(*n);
  return rest.substr(0, *n);
}

base::Error sftpStatusError(std::string_view body) {
  // This also moves body past the code to the message. A message that is absent or overruns the
  // body becomes "failure".
  if (!takeU32(body)) return ErrSftpBadPacket;
  std::string message(takeString(body).value_or("failure"));
  for (auto& c : message) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base::errorf("sftp: {}", message);
}

}  // namespace fixdesk::ssh
