#pragma once

#include <optional>
#include <string>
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
  if (auto* v = present(j, key)) v->get_to(field);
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
