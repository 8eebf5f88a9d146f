#pragma once

#include <cstdio>
#include <string>

#include "base/channel.h"
#include "ssh/connector.h"

namespace fixdesk::session::testing {

// A live session that prints "session closed" when it is closed, for programs that check the way out
// closes every session. Unflushed on purpose: the way out must flush.
class SaysWhenClosed final : public ssh::LiveSession {
 public:
  base::Result<void> Close() override {
    std::printf("session closed\n");
    output_.close();
    return {};
  }
  base::Channel<std::string>& Output() override { return output_; }
  base::Result<void> Resize(int, int) override { return {}; }
  base::Result<void> Write(const std::string&) override { return {}; }

 private:
  base::Channel<std::string> output_;
};

}  // namespace fixdesk::session::testing
