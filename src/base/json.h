#pragma once

#include <nlohmann/json.hpp>

namespace fixdesk::base {

// Key order matters to the page and the appliances, so every JSON value keeps insertion order.
using Json = nlohmann::ordered_json;

}  // namespace fixdesk::base
