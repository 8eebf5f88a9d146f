#include "netscan/log.h"

#include <cstdio>
#include <ctime>

namespace fixdesk::netscan {

void logToStderr(const std::string& line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  // One write per line keeps lines from concurrent threads whole.
  std::string text = std::string(stamp) + " " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace fixdesk::netscan
