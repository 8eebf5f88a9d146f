#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace fixdesk::platform {

// What the window (or browser mode) hands the core at start-up: the way to the page's event
// listeners and to native dialogs. Callable from any thread.
class UiContext {
 public:
  virtual ~UiContext() = default;
  virtual void emitEvent(const std::string& name, const std::vector<base::Json>& payload) = 0;
  // The chosen path, empty when the user cancelled.
  virtual base::Result<std::string> saveFileDialog(const std::string& title, const std::string& defaultName) = 0;
  // The chosen folder, empty when the user cancelled.
  virtual base::Result<std::string> chooseFolderDialog(const std::string& title) = 0;
};

}  // namespace fixdesk::platform
