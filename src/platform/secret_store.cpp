/*
 * Keeps one password in the desktop's secret store through libsecret's blocking calls. Lookup,
 * store and clear all pass the same schema and the same attribute pair, which is how each finds
 * the item another one wrote. Failures come back as a base::Error made from the GError.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace fixdesk::platform {
namespace {

constexpr const char* kAttribute = "purpose";
constexpr const char* kPurpose = "appliance-admin-password";
constexpr const char* kLabel = "Velorin Fixdesk: the appliances' admin password";

// Built on first use and kept for the life of the process, so the pointer stays valid for
// libsecret. The zeroed attributes after the first have null names, which ends the list.
const SecretSchema* adminSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.velorin.Fixdesk.AdminPassword";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Takes ownership of raw, which is freed once its message has been copied; a null raw reads "no
// answer".
base::Error storeError(GError* raw) {
  ErrorPtr e(raw);
  return base::Error(std::string("the desktop's secret store: ") + (e ? e->message : "no answer"));
}

struct SecretFree {
  void operator()(gchar* p) const { secret_password_free(p); }
};

}  // namespace

base::Result<std::optional<std::string>> lookupAdminSecret() {
  GError* error = nullptr;
  std::unique_ptr<gchar, SecretFree> found(
      secret_password_lookup_sync(adminSchema(), nullptr, &error, kAttribute, kPurpose, nullptr));
  if (error) return base::fail(storeError(error));
  // Null without an error means that no item matches: a success holding an empty optional.
  if (!found) return std::optional<std::string>{};
  return std::optional<std::string>(found.get());
}

base::Result<> storeAdminSecret(const std::string& password) {
  GError* error = nullptr;
  if (!secret_password_store_sync(adminSchema(), SECRET_COLLECTION_DEFAULT, kLabel, password.c_str(), nullptr, &error,
                                  kAttribute, kPurpose, nullptr)) {
    return base::fail(storeError(error));
  }
  return {};
}

base::Result<> clearAdminSecret() {
  GError* error = nullptr;
  // The return value only tells whether something was removed, so error alone decides and clearing
  // an empty store succeeds.
  secret_password_clear_sync(adminSchema(), nullptr, &error, kAttribute, kPurpose, nullptr);
  if (error) return base::fail(storeError(error));
  return {};
}

}  // namespace fixdesk::platform
