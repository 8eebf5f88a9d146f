#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace fixdesk::ssh {

// The prompt sudo is told to print, so it can be recognised in the output and answered.
inline constexpr std::string_view kSudoPrompt = "sudo_password";

// "sudo -p sudo_password -S " followed by the command as it stands: an appliance whose sudo rules
// name the commands it allows (journalctl) would refuse a shell wrapped around it.
std::string sudoCommand(std::string_view command);

// Takes sudo's prompts out of a command's standard error and answers them: the first with the
// password and a newline, any later one (a refused password) with an empty line, so sudo gives up.
// A prompt split over pieces is recognised too; a partial match is held back until decided.
class SudoPrompt {
 public:
  explicit SudoPrompt(std::string password) : password_(std::move(password)) {}

  // The bytes of the piece to keep; answer receives the text to write to standard input.
  std::string filter(std::string_view piece, bool isStderr, const std::function<void(std::string)>& answer);
  // What was held back, once the output has ended.
  std::string rest() { return std::exchange(held_, {}); }

 private:
  std::string password_;
  std::string held_;
  int prompts_ = 0;
};

}  // namespace fixdesk::ssh
