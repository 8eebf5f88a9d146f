/*
 * Finds an operation by name and runs its stored handler, on ready JSON or on raw text. Both paths
 * end in the same handler, so the argument checks are identical; the text path adds UTF-8, syntax
 * and depth checks before it. The lookup comes first, so an unknown name is reported even when the
 * arguments are malformed.
 */
#include "bridge/dispatcher.h"

#include "base/json_parse.h"
#include "base/text.h"

namespace fixdesk::bridge {

const Dispatcher::Entry* Dispatcher::find(std::string_view name) const {
  // The map's transparent comparator accepts a string_view, so no temporary string is built.
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

namespace {

std::unexpected<CallError> unknownOperation(std::string_view name) {
  return std::unexpected(CallError{CallError::Kind::BadCall, "unknown operation " + base::quote(name)});
}

}  // namespace

CallResult Dispatcher::call(std::string_view name, const base::Json& args) const {
  const Entry* entry = find(name);
  if (!entry) return unknownOperation(name);
  return entry->handler(args);
}

CallResult Dispatcher::callText(std::string_view name, std::string_view args) const {
  const Entry* entry = find(name);
  if (!entry) return unknownOperation(name);
  auto bad = [&](const std::string& text) {
    return std::unexpected(CallError{CallError::Kind::BadCall, fmt::format("{}: {}", name, text)});
  };
  if (auto at = base::firstInvalidUtf8(args)) return bad(fmt::format("invalid UTF-8 at byte {}", *at));
  auto parsed = base::parseJson(args, {.maxDepth = kMaxDepth});
  if (!parsed) return bad(parsed.error().message());
  return entry->handler(*parsed);
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  // The map is ordered, so the names come out sorted.
  for (const auto& [name, entry] : handlers_) out.push_back(name);
  return out;
}

const std::vector<std::string>* Dispatcher::argumentKinds(std::string_view name) const {
  const Entry* entry = find(name);
  return entry ? &entry->kinds : nullptr;
}

}  // namespace fixdesk::bridge
