#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace fixdesk::base {

struct JsonLimits {
  // Arrays and objects inside one another; what we read is a few levels deep, and a parse of a
  // million brackets would build a million values.
  std::size_t maxDepth = 64;
  // Read the first value and ignore what follows it (a device may add a newline or more).
  bool firstValueOnly = false;
};

// Parses outside JSON without exceptions: "invalid JSON at byte %d" (counted from 0) or "JSON nested
// deeper than %d levels".
Result<Json> parseJson(std::string_view text, const JsonLimits& limits = {});

// Decodes an appliance's JSON reply into dest, bounded as parseJson is: in place, so what was read
// before a failure stays; null decodes as nothing. The decoder's message on a failure.
template <typename T>
Result<void> decodeJson(std::string_view text, T& dest, const JsonLimits& limits = {}) {
  auto doc = parseJson(text, limits);
  if (!doc) return fail(doc.error());
  try {
    if (!doc->is_null()) doc->get_to(dest);
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
  return {};
}

// The offset of the first byte that is not part of well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), or nullopt when all of it is.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

// The text with each byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string withValidUtf8(std::string_view text);

}  // namespace fixdesk::base
