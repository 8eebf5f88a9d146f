#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fixdesk::netscan::dns {

inline constexpr std::uint16_t kTypeA = 1;
inline constexpr std::uint16_t kTypePTR = 12;
inline constexpr std::uint16_t kTypeTXT = 16;
inline constexpr std::uint16_t kTypeAAAA = 28;
inline constexpr std::uint16_t kTypeSRV = 33;
inline constexpr std::uint16_t kTypeANY = 255;
inline constexpr std::uint16_t kClassIN = 1;
// In multicast DNS the top bit of a question's class asks for a unicast answer, of a record's
// class it flushes caches; neither is part of the class.
inline constexpr std::uint16_t kClassMask = 0x7fff;
inline constexpr std::uint16_t kFlagResponse = 0x8000;
inline constexpr std::uint16_t kFlagAuthoritative = 0x0400;

// Names are dotted text ending in "." ("_mqtt._tcp.local."); a dot or backslash inside a label is
// escaped with a backslash.
struct Question {
  std::string name{};
  std::uint16_t type = 0;
  std::uint16_t klass = kClassIN;
};

struct Record {
  std::string name{};
  std::uint16_t type = 0;
  std::uint16_t klass = kClassIN;
  std::uint32_t ttl = 0;
  // Decoded data by type: PTR and SRV fill target; SRV also the three numbers; A fills ipv4;
  // TXT fills texts. Other types keep their raw bytes only.
  std::string target{};
  std::uint16_t priority = 0, weight = 0, port = 0;
  std::array<std::uint8_t, 4> ipv4{};
  std::vector<std::string> texts{};
  std::vector<std::uint8_t> raw{};
};

struct Message {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::vector<Question> questions{};
  std::vector<Record> answers{};
  std::vector<Record> authorities{};
  std::vector<Record> additionals{};

  bool isResponse() const { return (flags & kFlagResponse) != 0; }
};

// Fails on names or data that do not fit the format (label over 63 bytes, name over 255).
base::Result<std::vector<std::uint8_t>> encode(const Message& message);

// Every packet is treated as hostile: truncation, counts beyond the packet, compression pointers
// that loop or point forward, over-long names and record data that overruns its length all fail.
base::Result<Message> decode(std::span<const std::uint8_t> packet);

// Case-insensitive comparison of names (ASCII letters only, as DNS does).
bool sameName(std::string_view a, std::string_view b);

}  // namespace fixdesk::netscan::dns
