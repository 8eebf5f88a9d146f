#include "bridge/operations.h"

namespace fixdesk::bridge {

Dispatcher operationsOf(app::App& app) {
  Dispatcher d;
  d.bind("CheckPassword", std::function([&app](std::string password) { return app.CheckPassword(password); }));
  d.bind("ListDevices", std::function([&app] { return app.ListDevices(); }));
  return d;
}

}  // namespace fixdesk::bridge
