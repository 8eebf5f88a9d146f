#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json.h"

namespace fixdesk::bridge {

// What a call may carry. Keys, addresses, names and typed texts are short; a log to save or a paste
// into a terminal (`LongText`) is bounded by the size of the request alone.
inline constexpr std::size_t kMaxText = 64 * 1024;
inline constexpr std::size_t kMaxItems = 4096;
inline constexpr std::size_t kMaxDepth = 32;

struct LongText {
  std::string value;
};

// Why a record's JSON exceeds the bounds above, if it does ("holds a text over 65536 bytes").
std::optional<std::string> recordOutOfBounds(const base::Json& j);

// How one argument type is read from the page's JSON. The default takes records through their
// from_json; the primitives are strict: no number as text, no text as boolean.
template <typename T>
struct Argument {
  static constexpr const char* kind = "object";
  static std::optional<std::string> check(const base::Json& j) {
    if (!j.is_object()) return "must be an object";
    return recordOutOfBounds(j);
  }
  static T read(const base::Json& j) { return j.get<T>(); }
};

template <>
struct Argument<std::string> {
  static constexpr const char* kind = "text";
  static std::optional<std::string> check(const base::Json& j) {
    if (!j.is_string()) return "must be a text";
    if (j.get_ref<const std::string&>().size() > kMaxText) return fmt::format("is longer than {} bytes", kMaxText);
    return std::nullopt;
  }
  static std::string read(const base::Json& j) { return j.get<std::string>(); }
};

template <>
struct Argument<LongText> {
  static constexpr const char* kind = "long text";
  static std::optional<std::string> check(const base::Json& j) {
    if (!j.is_string()) return "must be a text";
    return std::nullopt;
  }
  static LongText read(const base::Json& j) { return LongText{j.get<std::string>()}; }
};

template <>
struct Argument<bool> {
  static constexpr const char* kind = "boolean";
  static std::optional<std::string> check(const base::Json& j) {
    if (!j.is_boolean()) return "must be true or false";
    return std::nullopt;
  }
  static bool read(const base::Json& j) { return j.get<bool>(); }
};

template <>
struct Argument<std::int64_t> {
  static constexpr const char* kind = "integer";
  static std::optional<std::string> check(const base::Json& j) {
    if (j.is_number_integer()) {
      if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
        return "is out of range";
      }
      return std::nullopt;
    }
    // Script numbers may arrive as 3.0.
    if (j.is_number_float()) {
      double v = j.get<double>();
      if (std::trunc(v) != v) return "must be a whole number";
      if (!(v >= -0x1p63 && v < 0x1p63)) return "is out of range";
      return std::nullopt;
    }
    return "must be a whole number";
  }
  static std::int64_t read(const base::Json& j) {
    return j.is_number_float() ? static_cast<std::int64_t>(j.get<double>()) : j.get<std::int64_t>();
  }
};

template <>
struct Argument<std::vector<std::string>> {
  static constexpr const char* kind = "list of texts";
  static std::optional<std::string> check(const base::Json& j) {
    if (!j.is_array()) return "must be a list of texts";
    if (j.size() > kMaxItems) return fmt::format("has more than {} items", kMaxItems);
    for (const auto& item : j) {
      if (!item.is_string()) return "must be a list of texts";
      if (item.get_ref<const std::string&>().size() > kMaxText)
        return fmt::format("has an item longer than {} bytes", kMaxText);
    }
    return std::nullopt;
  }
  static std::vector<std::string> read(const base::Json& j) { return j.get<std::vector<std::string>>(); }
};

}  // namespace fixdesk::bridge
