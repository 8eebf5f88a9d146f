/*
 * Turns JSON text into a value under a nesting limit, and finds or replaces bytes that break
 * UTF-8. parseJson gives the library a BoundedSax, which passes events on to the library's own DOM
 * builder and stores an error of its own. A handler call that returns false ends the parse, and
 * parseJson then reports the stored error. withValidUtf8 calls firstInvalidUtf8 again and again on
 * what is left of the text.
 */
#include "base/json_parse.h"

#include <fmt/format.h>

namespace fixdesk::base {
namespace {

// Builds the value as the library's own parser does, counting how deep it is.
class BoundedSax {
 public:
  // The false stops the DOM builder from throwing. It fills out by reference, so out must outlive
  // the handler.
  BoundedSax(Json& out, std::size_t maxDepth) : dom_(out, false), maxDepth_(maxDepth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
  bool key(Json::string_t& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    // The library counts the byte it stopped at from 1.
    error_ = errorf("invalid JSON at byte {}", position > 0 ? position - 1 : 0);
    return false;
  }

  const std::optional<Error>& error() const { return error_; }

 private:
  // Runs before the builder sees the bracket, so a refused level creates no value. With maxDepth 3
  // the fourth open bracket makes depth_ 4 and ends the parse.
  bool deeper() {
    if (++depth_ <= maxDepth_) return true;
    error_ = errorf("JSON nested deeper than {} levels", maxDepth_);
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
  std::optional<Error> error_;
};

}  // namespace

Result<Json> parseJson(std::string_view text, const JsonLimits& limits) {
  Json out;
  BoundedSax sax(out, limits.maxDepth);
  // The last argument is the library's strict flag: when true, anything but white space after the
  // first value is an error.
  const bool ok =
      Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, !limits.firstValueOnly);
  if (sax.error()) return fail(*sax.error());
  if (!ok) return fail(errorf("invalid JSON at byte {}", text.size()));
  return out;
}

std::optional<std::size_t> firstInvalidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the second byte (Unicode's table of
    // well-formed sequences); later bytes are 80..BF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      // E0 with a second byte below A0 would be an overlong form, and ED with one above 9F a
      // surrogate.
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    } else {
      // 80..C1 and F5..FF cannot start a sequence.
      return i;
    }
    // Must come before the reads below, which would otherwise run past the end.
    if (i + len > n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xbf) return i;
    i += len;
  }
  return std::nullopt;
}

std::string withValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (auto at = firstInvalidUtf8(text)) {
    out.append(text.substr(0, *at));
    out.append("\xEF\xBF\xBD");
    // Drops one byte only, so the bytes after a broken lead byte are judged afresh.
    text.remove_prefix(*at + 1);
  }
  out.append(text);
  return out;
}

}  // namespace fixdesk::base
