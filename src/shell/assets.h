#pragma once

#include <span>
#include <string_view>

namespace fixdesk::shell {

// One file of the page's build, compiled into the program.
struct Asset {
  std::string_view path;  // "/index.html", "/assets/…"
  std::string_view mimeType;
  std::span<const unsigned char> bytes;
};

std::span<const Asset> embeddedAssets();

// The asset at path; any other path outside /assets/ is a route of the page and gets index.html.
const Asset* findAsset(std::string_view path);

// "text/css; charset=utf-8" for text, the bare type otherwise.
std::string contentType(const Asset& asset);

}  // namespace fixdesk::shell
