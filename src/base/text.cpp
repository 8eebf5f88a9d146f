/*
 * Text helpers for messages, shell words, base64 and UTF-8 chunks. quote walks the text one code
 * point at a time with utf8At and escapes what is invalid or not printable. formatDuration builds
 * its text from the smallest unit upwards and leaves the decimals to fractional. Both base64
 * directions share one alphabet, and base64Decode is base64DecodeChecked with the error dropped.
 */
#include "base/text.h"

#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>

namespace fixdesk::base {
namespace {

// Length of the valid UTF-8 sequence at text[i] and its code point, or 0 when invalid.
std::size_t utf8At(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  // The high bits of the first byte give the length; 0 marks a continuation byte or a byte from F8
  // up.
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  // Keeps the payload bits of the first byte; each later byte adds six more. For e2 80 94 the
  // value goes 0x2, 0x80, 0x2014.
  cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // The smallest code point that needs each length, indexed by length. It rejects overlong forms:
  // c0 af decodes to 0x2F, which is below 0x80.
  static constexpr std::array<char32_t, 5> kMinForLen{0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Excludes the control characters below 0x20, DEL, and the second control range 0x80..0x9F.
bool printable(char32_t cp) {
  return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
}

// Seconds with the fraction trimmed of trailing zeros ("5", "1.5").
std::string fractional(std::int64_t whole, std::int64_t frac, int digits) {
  std::string text = std::to_string(whole);
  if (frac == 0) return text;
  // Padding to the full digits keeps the leading zeros: 50 of 1000 becomes "050" and then "05",
  // not "5".
  std::string tail = fmt::format("{:0{}d}", frac, digits);
  while (!tail.empty() && tail.back() == '0') tail.pop_back();
  return text + "." + tail;
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = utf8At(text, i, cp);
    if (len == 0) {
      // Only this byte is escaped; the scan resumes at the next one, which may start a valid
      // character.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    switch (cp) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (!printable(cp)) {
          out += cp < 0x80 ? fmt::format("\\x{:02x}", static_cast<unsigned>(cp))
                           : fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  return out + "\"";
}

std::string formatDuration(Duration d) {
  std::int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  // Magnitude as unsigned so the most negative value does not overflow.
  std::uint64_t u = ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  // The count is in nanoseconds, and these are the larger units expressed in it.
  constexpr std::uint64_t kUs = 1000, kMs = 1000 * kUs, kS = 1000 * kMs;
  if (u < kUs) return sign + std::to_string(u) + "ns";
  if (u < kMs) return sign + fractional(u / kUs, u % kUs, 3) + "µs";
  if (u < kS) return sign + fractional(u / kMs, u % kMs, 6) + "ms";
  std::uint64_t secs = u / kS;
  // For 3605 seconds this gives "5s"; mins is then 60, so "0m" goes in front, and hours is 1:
  // "1h0m5s". Zero minutes stay once there are hours.
  std::string text = fractional(secs % 60, u % kS, 9) + "s";
  std::uint64_t mins = secs / 60;
  if (mins == 0) return sign + text;
  text = std::to_string(mins % 60) + "m" + text;
  std::uint64_t hours = mins / 60;
  if (hours == 0) return sign + text;
  return sign + std::to_string(hours) + "h" + text;
}

std::string formatDecimal(double value) {
  // Fixed notation never writes an exponent; the largest double needs 309 digits before the point.
  std::array<char, 400> buf{};
  // Very small values fit as well: 5e-324 takes 326 characters.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), end);
}

std::string shellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the word, adds an escaped
      // quote and opens it again.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Packs three bytes into 24 bits and reads them as four 6-bit indexes: "foo" gives 25, 38, 61,
    // 47, which is "Zm9v".
    std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift : {18, 12, 6, 0}) out += kBase64Alphabet[(n >> shift) & 0x3F];
  }
  // One byte left over fills two characters and takes "==", two bytes fill three and take "=".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = at(i) << 16;
    if (rest == 2) n |= at(i + 1) << 8;
    out += kBase64Alphabet[(n >> 18) & 0x3F];
    out += kBase64Alphabet[(n >> 12) & 0x3F];
    out += rest == 2 ? kBase64Alphabet[(n >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::size_t utf8IncompleteTail(std::string_view text) {
  // Look back over at most three continuation bytes for the lead byte of the last sequence.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // The sequence is cut short when it needs more bytes than there are from its lead byte to the
    // end. For e2 98, len is 3 and back is 2, so 2 bytes are kept; a complete sequence gives 0.
    return len > back ? back : 0;
  }
  // Empty text, or no lead byte within reach: nothing to hold back.
  return 0;
}

std::string trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  // Text of white space only must leave here, since the length below is computed from first.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

Result<std::string> base64DecodeChecked(std::string_view text) {
  auto illegal = [](std::size_t at) { return fail(errorf("illegal base64 data at input byte {}", at)); };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    // A short last group is reported at its start, before any of its characters is looked at.
    if (i + 4 > text.size()) return illegal(i);
    std::uint32_t n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places. An '=' earlier goes to the alphabet lookup,
      // which fails, so "Z===" is reported at 1.
      if (c == '=' && k >= 2) {
        ++pad;
        // Shifting in zeros keeps the real bits where the byte extraction below expects them.
        n <<= 6;
        continue;
      }
      auto pos = kBase64Alphabet.find(c);
      // The pad check refuses a letter after padding, as in "Zm=v" at offset 3.
      if (pos == std::string_view::npos || pad > 0) return illegal(i + k);
      n = (n << 6) | static_cast<std::uint32_t>(pos);
    }
    // Padding ends the text.
    if (pad > 0 && i + 4 < text.size()) return illegal(i + 4);
    out += static_cast<char>((n >> 16) & 0xFF);
    // Each '=' takes one byte off the three that a full group yields.
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  auto decoded = base64DecodeChecked(text);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace fixdesk::base
