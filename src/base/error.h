#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace fixdesk::base {

// An error is its message text plus, when it wraps, the inner error. Copies share identity,
// so a sentinel stays recognisable through any number of wrappers (see errorIs).
class Error {
 public:
  explicit Error(std::string message);

  // format holds "%w" where the inner error's text goes.
  static Error wrap(std::string_view format, const Error& inner);

  const std::string& message() const { return node_->message; }
  const Error* inner() const { return node_->inner.get(); }
  bool sameAs(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Error> inner;
  };
  std::shared_ptr<const Node> node_;
};

// True when err or any error it wraps is target (identity, not text).
bool errorIs(const Error& err, const Error& target);

template <typename... Args>
Error errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error err) {
  return std::unexpected<Error>(std::move(err));
}
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace fixdesk::base
