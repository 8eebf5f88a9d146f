/*
 * Prefixes a command with sudo and strips sudo's prompts from its error stream, where held_
 * carries an undecided tail from one filter() call to the next and rest() hands over the last one.
 */
#include "ssh/sudo_prompt.h"

#include <algorithm>

namespace fixdesk::ssh {

std::string sudoCommand(std::string_view command) {
  return "sudo -p " + std::string(kSudoPrompt) + " -S " + std::string(command);
}

std::string SudoPrompt::filter(std::string_view piece, bool isStderr, const std::function<void(std::string)>& answer) {
  if (!isStderr) return std::string(piece);
  std::string text = std::exchange(held_, {}) + std::string(piece);
  std::string kept;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(kSudoPrompt, from);
    if (at == std::string::npos) break;
    kept.append(text, from, at - from);
    answer(prompts_++ == 0 ? password_ + "\n" : std::string("\n"));
    from = at + kSudoPrompt.size();
  }
  // A tail that could still become the prompt waits for the next piece.
  std::size_t keep = text.size();
  // The prompt has 13 bytes, so at most 12 are held, longest match first: "out sudo_pa" keeps "out
  // " and holds "sudo_pa".
  for (std::size_t n = std::min(kSudoPrompt.size() - 1, text.size() - from); n > 0; --n) {
    if (kSudoPrompt.starts_with(std::string_view(text).substr(text.size() - n))) {
      keep = text.size() - n;
      break;
    }
  }
  kept.append(text, from, keep - from);
  held_ = text.substr(keep);
  return kept;
}

}  // namespace fixdesk::ssh
