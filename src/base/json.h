#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace fixdesk::base {

// Key order matters to the page and the appliances, so every JSON value keeps insertion order.
using Json = nlohmann::ordered_json;

// The text of a value that leaves the program (to the page, standard output or an appliance), on one
// line. Bytes that are not UTF-8 (an appliance's text may hold any) become U+FFFD instead of throwing;
// asciiOnly also escapes everything beyond ASCII.
inline std::string jsonText(const Json& value, bool asciiOnly = false) {
  return value.dump(-1, ' ', asciiOnly, Json::error_handler_t::replace);
}

}  // namespace fixdesk::base
