/*
 * Builds errors as shared immutable nodes; wrapping links a new node to a copy of the inner error,
 * and errorIs walks that chain comparing nodes.
 */
#include "base/error.h"

namespace fixdesk::base {

Error::Error(std::string message) : node_(std::make_shared<const Node>(Node{std::move(message), nullptr})) {}

Error Error::wrap(std::string_view format, const Error& inner) {
  std::string text(format);
  // Only the first %w is replaced; without one the text stays as given and inner is still linked.
  if (auto at = text.find("%w"); at != std::string::npos) {
    text.replace(at, 2, inner.message());
  }
  Error outer(std::move(text));
  outer.node_ = std::make_shared<const Node>(Node{outer.node_->message, std::make_shared<const Error>(inner)});
  return outer;
}

bool errorIs(const Error& err, const Error& target) {
  for (const Error* e = &err; e != nullptr; e = e->inner()) {
    if (e->sameAs(target)) return true;
  }
  return false;
}

}  // namespace fixdesk::base
