#include "bridge/dispatcher.h"

#include "base/text.h"

namespace fixdesk::bridge {

CallResult Dispatcher::call(std::string_view name, const base::Json& args) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    return std::unexpected(CallError{CallError::Kind::BadCall, "unknown operation " + base::quote(name)});
  }
  return it->second(args);
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

}  // namespace fixdesk::bridge
