/*
 * Maps the network service's records to and from JSON through the to_json and from_json overloads
 * that the JSON library finds by argument type. Writers start from a fresh object and add keys in
 * a fixed order, which is the order on the wire; readers fill the record field by field and throw
 * on a wrong type, so a record being read may be half filled when an exception leaves. Lists and
 * nested records are converted by the same overloads, one level at a time.
 */
#include "netconfig/records.h"

#include <charconv>

#include "base/json_fields.h"
#include "base/text.h"

namespace fixdesk::netconfig {
namespace {

using base::json::listOrNull;
using base::json::present;
using base::json::read;
using base::json::readList;
using base::json::startDecoding;

// The service writes these numbers as JSON strings holding a decimal integer; anything else is refused.
void readNumberText(const base::Json& j, const char* key, std::int64_t& field) {
  // An absent or null key leaves the field untouched, so a fresh record keeps 0.
  auto* v = present(j, key);
  if (!v) return;
  if (!v->is_string()) {
    // Throws the library's own exception type, so code that handles JSON exceptions catches this
    // too; 302 is the library's id for a value of the wrong type.
    throw base::Json::type_error::create(
        302, std::string(key) + ": must be a string holding a number, but is " + v->type_name(), v);
  }
  const auto& text = v->get_ref<const std::string&>();
  std::int64_t value = 0;
  // from_chars takes a leading minus but no plus sign and no spaces, and does not depend on the
  // locale. It stops at the first character it cannot use: for "2412.5" it yields 2412 with end at
  // the dot, so the end must be compared as well as the error code. A value beyond 64 bits gives
  // an error code.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw base::Json::type_error::create(302, std::string(key) + ": not a decimal number: " + base::quote(text), v);
  }
  // Assigned only after all checks, so refused text never changes the field.
  field = value;
}

}  // namespace

void to_json(base::Json& j, const NetworkInterface& v) {
  j = base::Json::object();
  j["code"] = v.Code;
  j["type"] = v.Type;
  j["mac"] = v.Mac;
  j["dhcp"] = v.DHCP;
  j["ip"] = v.IP;
  j["mask"] = v.Mask;
  // An empty list is written as [], whereas EthernetConfig can also write null.
  j["dns"] = v.DNS;
  j["gateway"] = v.Gateway;
  j["metric"] = v.Metric;
  j["primary"] = v.Primary;
  j["ssid"] = v.SSID;
  j["is_up"] = v.IsUp;
}

void from_json(const base::Json& j, NetworkInterface& v) {
  // When startDecoding returns false there is nothing to read, and the record keeps the values it
  // had; the other readers begin the same way.
  if (!startDecoding(j)) return;
  read(j, "code", v.Code);
  read(j, "type", v.Type);
  read(j, "mac", v.Mac);
  read(j, "dhcp", v.DHCP);
  read(j, "ip", v.IP);
  read(j, "mask", v.Mask);
  read(j, "dns", v.DNS);
  read(j, "gateway", v.Gateway);
  read(j, "metric", v.Metric);
  read(j, "primary", v.Primary);
  read(j, "ssid", v.SSID);
  read(j, "is_up", v.IsUp);
}

void to_json(base::Json& j, const EthernetConfig& v) {
  j = base::Json::object();
  j["code"] = v.Code;
  j["type"] = v.Type;
  j["dhcp"] = v.DHCP;
  j["ip"] = v.IP;
  j["mask"] = v.Mask;
  j["gateway"] = v.Gateway;
  // Keeps "no list given" (null) apart from an empty list.
  j["dns"] = listOrNull(v.DNS);
  j["primary"] = v.Primary;
}

void from_json(const base::Json& j, EthernetConfig& v) {
  if (!startDecoding(j)) return;
  read(j, "code", v.Code);
  read(j, "type", v.Type);
  read(j, "dhcp", v.DHCP);
  read(j, "ip", v.IP);
  read(j, "mask", v.Mask);
  read(j, "gateway", v.Gateway);
  readList(j, "dns", v.DNS);
  read(j, "primary", v.Primary);
}

void to_json(base::Json& j, const WifiNetwork& v) {
  j = base::Json::object();
  j["bssid"] = v.BSSID;
  j["ssid"] = v.SSID;
  // The counterpart of readNumberText: -67 leaves as "-67", which that function accepts again.
  j["frequency"] = std::to_string(v.Frequency);
  j["signalLevel"] = std::to_string(v.SignalLevel);
  j["flags"] = v.Flags;
  j["connected"] = v.Connected;
  j["encrypted"] = v.Encrypted;
}

void from_json(const base::Json& j, WifiNetwork& v) {
  if (!startDecoding(j)) return;
  read(j, "bssid", v.BSSID);
  read(j, "ssid", v.SSID);
  readNumberText(j, "frequency", v.Frequency);
  readNumberText(j, "signalLevel", v.SignalLevel);
  read(j, "flags", v.Flags);
  read(j, "connected", v.Connected);
  read(j, "encrypted", v.Encrypted);
}

void to_json(base::Json& j, const WifiStatus& v) {
  j = base::Json::object();
  j["state"] = v.State;
  j["ssid"] = v.SSID;
  j["bssid"] = v.BSSID;
}

void from_json(const base::Json& j, WifiStatus& v) {
  if (!startDecoding(j)) return;
  read(j, "state", v.State);
  read(j, "ssid", v.SSID);
  read(j, "bssid", v.BSSID);
}

void to_json(base::Json& j, const AccessPoint& v) {
  j = base::Json::object();
  j["ssid"] = v.SSID;
  j["bssid"] = v.BSSID;
  // Reading accepts the missing key and leaves the password empty, so a record without one
  // survives the round trip unchanged.
  if (!v.Password.empty()) j["password"] = v.Password;
}

void from_json(const base::Json& j, AccessPoint& v) {
  if (!startDecoding(j)) return;
  read(j, "ssid", v.SSID);
  read(j, "bssid", v.BSSID);
  read(j, "password", v.Password);
}

void to_json(base::Json& j, const WifiConnectRequest& v) {
  j = base::Json::object();
  // The assignment calls the EthernetConfig writer, so the device part carries all of its keys,
  // even for a Wi-Fi interface.
  j["device"] = v.Device;
  j["point"] = v.Point;
}

void from_json(const base::Json& j, WifiConnectRequest& v) {
  if (!startDecoding(j)) return;
  read(j, "device", v.Device);
  read(j, "point", v.Point);
}

void to_json(base::Json& j, const WifiConnectResult& v) {
  j = base::Json::object();
  j["status"] = v.Status;
  j["error"] = v.Error;
}

void from_json(const base::Json& j, WifiConnectResult& v) {
  if (!startDecoding(j)) return;
  read(j, "status", v.Status);
  read(j, "error", v.Error);
}

}  // namespace fixdesk::netconfig
