/*
 * Parses a reply's body for tests; text that isn't JSON throws.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "http_reply.h"

namespace fixdesk::sim::testing {

inline nlohmann::json body(const HttpReply& r) {
  return nlohmann::json::parse(r.body);
}

}  // namespace fixdesk::sim::testing
