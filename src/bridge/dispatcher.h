#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/json.h"
#include "bridge/arguments.h"

namespace fixdesk::bridge {

// A call the table refused (unknown operation, wrong arguments) versus an operation that ran and failed:
// the shells answer them differently.
struct CallError {
  enum class Kind { BadCall, Failed };
  Kind kind;
  std::string text;
};

using CallResult = std::expected<base::Json, CallError>;

// The table of operations the page may call: name → handler that checks the JSON argument array and
// turns the handler's result into JSON (null when there is none) or an error text.
class Dispatcher {
 public:
  template <typename R, typename... Args>
  void bind(std::string name, std::function<R(Args...)> handler);

  CallResult call(std::string_view name, const base::Json& args) const;
  // The same for arguments as the page sent them: text that must be UTF-8 and JSON within the bounds
  // of arguments.h.
  CallResult callText(std::string_view name, std::string_view args) const;
  std::vector<std::string> names() const;
  // The kinds of an operation's arguments, in order ("text", "integer", …); nullptr for an unknown one.
  const std::vector<std::string>* argumentKinds(std::string_view name) const;

 private:
  using Handler = std::function<CallResult(const base::Json& args)>;
  struct Entry {
    Handler handler;
    std::vector<std::string> kinds;
  };
  const Entry* find(std::string_view name) const;

  std::map<std::string, Entry, std::less<>> handlers_;
};

namespace detail {

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<base::Result<T>> : std::true_type {};

template <typename T>
base::Json toJson(const T& value) {
  base::Json j = value;
  return j;
}

template <typename R>
CallResult wrapResult(R&& result) {
  if constexpr (IsResult<std::decay_t<R>>::value) {
    if (!result) return std::unexpected(CallError{CallError::Kind::Failed, result.error().message()});
    if constexpr (std::is_void_v<typename std::decay_t<R>::value_type>) {
      return base::Json(nullptr);
    } else {
      return toJson(*result);
    }
  } else {
    return toJson(result);
  }
}

}  // namespace detail

template <typename R, typename... Args>
void Dispatcher::bind(std::string name, std::function<R(Args...)> handler) {
  handlers_[name].kinds = {Argument<std::decay_t<Args>>::kind...};
  handlers_[name].handler = [name, handler = std::move(handler)](const base::Json& args) -> CallResult {
    auto bad = [&](std::string text) {
      return std::unexpected(CallError{CallError::Kind::BadCall, fmt::format("{}: {}", name, text)});
    };
    if (!args.is_array()) return bad("the arguments must be a JSON array");
    constexpr std::size_t expected = sizeof...(Args);
    if (args.size() != expected) {
      return bad(fmt::format("takes {} argument{}, got {}", expected, expected == 1 ? "" : "s", args.size()));
    }
    std::string problem;
    std::size_t index = 0;
    [[maybe_unused]] auto ok = [&]<typename A>(std::type_identity<A>) {
      if (!problem.empty()) return;
      if (auto why = Argument<std::decay_t<A>>::check(args[index])) {
        problem = fmt::format("argument {} {}", index + 1, *why);
      }
      ++index;
    };
    (ok(std::type_identity<Args>{}), ...);
    if (!problem.empty()) return bad(problem);
    // Reading may still throw for a record whose fields do not fit: that is the caller's fault. What
    // the operation itself throws is ours, and must neither look like a bad call nor end the thread.
    std::optional<std::tuple<std::decay_t<Args>...>> values;
    try {
      values.emplace([&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::tuple<std::decay_t<Args>...>{Argument<std::decay_t<Args>>::read(args[I])...};
      }(std::index_sequence_for<Args...>{}));
    } catch (const base::Json::exception& e) {
      return bad(fmt::format("invalid argument: {}", e.what()));
    }
    auto failed = [&](std::string_view why) {
      return std::unexpected(CallError{CallError::Kind::Failed, fmt::format("{}: internal error: {}", name, why)});
    };
    try {
      if constexpr (std::is_void_v<R>) {
        std::apply(handler, std::move(*values));
        return base::Json(nullptr);
      } else {
        return detail::wrapResult(std::apply(handler, std::move(*values)));
      }
    } catch (const std::exception& e) {
      return failed(e.what());
    } catch (...) {
      return failed("unknown exception");
    }
  };
}

}  // namespace fixdesk::bridge
