#pragma once

#include <chrono>
#include <thread>

namespace fixdesk::shell::testing {

// Waits (up to 5 s) until pred holds, for what another thread does.
template <typename Pred>
bool eventually(Pred pred) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 1000 && !pred(); ++i) std::this_thread::sleep_for(5ms);
  return pred();
}

}  // namespace fixdesk::shell::testing
