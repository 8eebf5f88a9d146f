#pragma once

#include <httplib.h>

#include <string>

#include <nlohmann/json.hpp>

namespace fixdesk::sim {

// An answer of a simulated service, decided apart from the server that sends it.
struct HttpReply {
  int status = 200;
  std::string body;
  std::string type = "application/json";

  static HttpReply json(int status, const nlohmann::json& doc) { return {status, doc.dump(), "application/json"}; }
  // A status with no body: the client sees only the status line and its reason phrase.
  static HttpReply empty(int status) { return {status, "", ""}; }
};

inline void send(httplib::Response& res, const HttpReply& reply) {
  res.status = reply.status;
  if (!reply.type.empty()) res.set_content(reply.body, reply.type.c_str());
}

}  // namespace fixdesk::sim
