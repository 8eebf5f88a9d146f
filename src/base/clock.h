#pragma once

#include <chrono>

namespace fixdesk::base {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = std::chrono::nanoseconds;

}  // namespace fixdesk::base
