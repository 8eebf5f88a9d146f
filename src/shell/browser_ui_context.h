#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui_context.h"
#include "shell/event_hub.h"

namespace fixdesk::shell {

// Browser mode's side of the core: events go to the page's event streams; there is no native
// dialog, so a file to save goes into one folder under the name the core proposes (see
// createUniqueFile: nobody confirms a replacement, so nothing there is replaced), and that folder is
// the one chosen for a batch of files.
class BrowserUiContext final : public platform::UiContext {
 public:
  BrowserUiContext(std::shared_ptr<EventHub> events, std::filesystem::path saveDir);

  void emitEvent(const std::string& name, const std::vector<base::Json>& payload) override;
  base::Result<std::string> saveFileDialog(const std::string& title, const std::string& defaultName) override;
  base::Result<std::string> chooseFolderDialog(const std::string& title) override;

 private:
  std::shared_ptr<EventHub> events_;
  std::filesystem::path saveDir_;
};

}  // namespace fixdesk::shell
