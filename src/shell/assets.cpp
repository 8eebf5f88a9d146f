/*
 * Finds an embedded file by its request path and derives its Content-Type.
 */
#include "shell/assets.h"

#include <string>

namespace fixdesk::shell {

const Asset* findAsset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& asset : embeddedAssets()) {
    if (asset.path == path) return &asset;
  }
  // A missing asset stays missing: a script request answered with HTML would hide the error.
  if (path.starts_with("/assets/")) return nullptr;
  // Relies on /index.html being embedded, which ends the recursion in the loop above.
  return findAsset("/index.html");
}

std::string contentType(const Asset& asset) {
  std::string type(asset.mimeType);
  if (type.starts_with("text/")) type += "; charset=utf-8";
  return type;
}

}  // namespace fixdesk::shell
