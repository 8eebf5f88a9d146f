#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"

namespace fixdesk::base::json {

// Helpers for the records' from_json/to_json: a missing key or null leaves the zero value, unknown
// keys are ignored, a value of the wrong type throws (turned into an error at the decode boundary).

// Null decodes as nothing, like a missing key; anything else but an object is the wrong shape.
inline bool startDecoding(const Json& j) {
  if (j.is_null()) return false;
  if (!j.is_object()) {
    throw Json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
  }
  return true;
}

inline const Json* present(const Json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

template <typename T>
void read(const Json& j, const char* key, T& field) {
  auto* v = present(j, key);
  if (!v) return;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // The library would cut a fraction off, and a number beyond the field's range is undefined;
    // anything but a number it refuses in its own words.
    const bool unfit = v->is_number_unsigned()  ? !std::in_range<T>(v->get<std::uint64_t>())
                       : v->is_number_integer() ? !std::in_range<T>(v->get<std::int64_t>())
                                                : v->is_number_float();
    if (unfit) throw Json::type_error::create(302, std::string(key) + ": not a whole number in range: " + v->dump(), v);
  }
  v->get_to(field);
}

template <typename T>
void readList(const Json& j, const char* key, std::optional<std::vector<T>>& field) {
  if (auto* v = present(j, key)) field = v->get<std::vector<T>>();
}

template <typename T>
Json listOrNull(const std::optional<std::vector<T>>& list) {
  return list ? Json(*list) : Json(nullptr);
}

}  // namespace fixdesk::base::json
