#include "netscan/documents.h"

#include "base/json_parse.h"

namespace fixdesk::netscan {
namespace {

using json = base::Json;

// False when the member is there with the wrong type.
bool readText(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool readBool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// Null counts as an empty object; anything else that is not an object does not decode.
bool objectOrNull(const json& v) {
  return v.is_object() || v.is_null();
}

}  // namespace

std::optional<SystemInfo> decodeSystemInfo(const json& doc) {
  SystemInfo info;
  if (!objectOrNull(doc)) return std::nullopt;
  if (doc.is_null()) return info;
  if (auto device = doc.find("device"); device != doc.end()) {
    if (!objectOrNull(*device)) return std::nullopt;
    if (device->is_object() && (!readText(*device, "pretty_model_name", info.model) ||
                                !readText(*device, "pretty_serial_number", info.serial)))
      return std::nullopt;
  }
  if (auto software = doc.find("software"); software != doc.end()) {
    if (!objectOrNull(*software)) return std::nullopt;
    if (software->is_object() &&
        (!readText(*software, "version", info.version) || !readText(*software, "tag", info.tag)))
      return std::nullopt;
  }
  return info;
}

std::optional<std::vector<NetworkInterfaceEntry>> decodeNetworkStatus(const json& doc) {
  std::vector<NetworkInterfaceEntry> entries;
  if (doc.is_null()) return entries;
  if (!doc.is_array()) return std::nullopt;
  for (const auto& element : doc) {
    NetworkInterfaceEntry entry;
    if (!objectOrNull(element)) return std::nullopt;
    if (element.is_object() && (!readText(element, "mac", entry.mac) || !readText(element, "code", entry.code)))
      return std::nullopt;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<bool> decodeInProgress(const json& doc) {
  bool inProgress = false;
  if (!objectOrNull(doc)) return std::nullopt;
  if (doc.is_object() && !readBool(doc, "in_progress", inProgress)) return std::nullopt;
  return inProgress;
}

std::optional<json> parseFirstValue(const std::string& body) {
  // The documents are three levels deep at most; a device sending a body of brackets gets no
  // value built for each of them.
  auto value = base::parseJson(body, {.maxDepth = kMaxDocumentDepth, .firstValueOnly = true});
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace fixdesk::netscan
