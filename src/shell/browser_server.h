#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "bridge/dispatcher.h"
#include "shell/event_hub.h"
#include "shell/listen_address.h"

namespace httplib {
class Server;
}

namespace fixdesk::shell {

// Browser mode's HTTP side: the embedded page, POST /api/call/<operation> and GET /api/events
// (Server-Sent Events). Every request must name our own address in Host (and Origin, when sent);
// the API also wants the token.
class BrowserServer {
 public:
  BrowserServer(const bridge::Dispatcher& calls, EventHub& events, std::string token);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Binds the socket and starts serving on a thread of its own; gives the port.
  base::Result<int> start(const ListenAddress& address);
  // Closes the event streams and the socket. Calls still running keep their threads: only the
  // destructor waits for them.
  void stop();

 private:
  void routes();
  bool hostAllowed(const std::string& host) const;
  bool originAllowed(const std::string& origin) const;

  const bridge::Dispatcher& calls_;
  EventHub& events_;
  std::string token_;
  std::vector<std::string> hosts_;  // written by start before serving begins
  std::unique_ptr<httplib::Server> server_;
  std::jthread thread_;
};

}  // namespace fixdesk::shell
