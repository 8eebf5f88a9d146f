/*
 * Ties the App's remote support calls to a remotesupport::Client through replaceable function
 * members. Requests, revocations and deletions look up the device's connection by key and run over
 * it, while status and history need only its address. A failed lookup returns its error before the
 * client is reached. wireRemoteSupportOps has to run first, because the methods call the members
 * without checking that they are set.
 */
#include "app/app.h"
#include "app/wiring.h"

namespace fixdesk::app {

void wireRemoteSupportOps(App& a) {
  a.remotesupport = std::make_shared<remotesupport::Client>();
  // The lambdas capture this pointer by value, so they keep the client alive and go on using it
  // even if a.remotesupport is later replaced.
  auto rs = a.remotesupport;
  a.rsRequest = [rs](ssh::Connector& conn, const remotesupport::RequestParams& params) {
    return rs->Request(conn, params);
  };
  a.rsRevoke = [rs](ssh::Connector& conn, const std::string& username, const std::string& password) {
    return rs->Revoke(conn, username, password);
  };
  a.rsDelete = [rs](ssh::Connector& conn, const std::string& username, const std::string& password,
                    const std::string& sessionID) { return rs->DeleteSession(conn, username, password, sessionID); };
  a.rsStatus = [rs](const std::string& address) -> base::Result<remotesupport::Status> {
    // The client returns a value beside an outcome. The two are folded into one Result here, and
    // on an error the value is dropped.
    auto [status, err] = rs->StatusFor(address);
    if (!err) return base::fail(err.error());
    return status;
  };
  a.rsHistory = [rs](const std::string& address,
                     std::int64_t count) -> base::Result<std::vector<remotesupport::HistoryRecord>> {
    auto [records, err] = rs->HistoryFor(address, count);
    if (!err) return base::fail(err.error());
    return records;
  };
}

base::Result<remotesupport::RequestResult> App::RequestRemoteSupport(
    const std::string& key, const std::string& requestedBy, const std::string& reason, std::int64_t durationMinutes,
    const std::string& username, const std::string& password) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  // conn is a Result around a pointer: the first * takes the pointer out, the second reaches the
  // Connector.
  return rsRequest(**conn, remotesupport::RequestParams{.RequestedBy = requestedBy,
                                                        .Username = username,
                                                        .Password = password,
                                                        .Reason = reason,
                                                        .DurationMinutes = durationMinutes});
}

base::Result<void> App::RevokeRemoteSupport(const std::string& key, const std::string& username,
                                            const std::string& password) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return rsRevoke(**conn, username, password);
}

base::Result<void> App::DeleteRemoteSupportSession(const std::string& key, const std::string& sessionID,
                                                   const std::string& username, const std::string& password) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  // The session id comes second in this method but last in rsDelete. All three are strings, so a
  // wrong order would still compile.
  return rsDelete(**conn, username, password, sessionID);
}

base::Result<remotesupport::Status> App::RemoteSupportStatus(const std::string& key) {
  auto address = ipFor(key);
  if (!address) return base::fail(address.error());
  return rsStatus(*address);
}

base::Result<std::vector<remotesupport::HistoryRecord>> App::RemoteSupportHistory(const std::string& key,
                                                                                  std::int64_t count) {
  auto address = ipFor(key);
  if (!address) return base::fail(address.error());
  return rsHistory(*address, count);
}

}  // namespace fixdesk::app
