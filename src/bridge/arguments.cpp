/*
 * Walks a JSON value with an explicit stack and reports the first text, key or container found
 * over its bound.
 */
#include "bridge/arguments.h"

#include <vector>

namespace fixdesk::bridge {

// Without recursion: the window hands over values that were not parsed with a depth bound.
std::optional<std::string> recordOutOfBounds(const base::Json& j) {
  std::vector<const base::Json*> pending = {&j};
  while (!pending.empty()) {
    const base::Json* v = pending.back();
    pending.pop_back();
    if (v->is_string() && v->get_ref<const std::string&>().size() > kMaxText) {
      return fmt::format("holds a text longer than {} bytes", kMaxText);
    }
    if (!v->is_structured()) continue;
    if (v->size() > kMaxItems) return fmt::format("holds more than {} items in one place", kMaxItems);
    for (auto it = v->begin(); it != v->end(); ++it) {
      // The object test must come first, because key() throws on an array iterator.
      if (v->is_object() && it.key().size() > kMaxText) {
        return fmt::format("holds a key longer than {} bytes", kMaxText);
      }
      // The pointers stay valid because the value is not changed during the walk.
      pending.push_back(&*it);
    }
  }
  return std::nullopt;
}

}  // namespace fixdesk::bridge
