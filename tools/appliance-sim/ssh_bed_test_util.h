#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "appliance-sim/testing/bed.h"
#include "ssh/client.h"

namespace fixdesk::sim {

// curl's output with its write-out status line ("-w '\n%{http_code}'"): the body and the status.
struct CurlReply {
  int status = 0;
  std::string body;
};
CurlReply splitCurl(std::string output);

// The last appliance of the bed, reached as the PC reaches it: over SSH with the admin account,
// running the PC's curl commands on it. Its state is saved first and put back afterwards.
class SshBedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  nlohmann::json ctl(const std::string& patch);
  // The request bodies the appliance's services received (GET /received), oldest first.
  nlohmann::json received();
  // Logs in to the appliance at addr (its home address when empty).
  std::unique_ptr<ssh::VfSshClient> connect(const std::string& addr = "");
  // The output of a command that must succeed.
  std::string exec(ssh::Connector& conn, const std::string& command);

  std::optional<testing::Bed> bed_;
  int index_ = 0;
  std::string home_, saved_;
  std::filesystem::path dir_;  // scratch: known hosts, downloads
};

}  // namespace fixdesk::sim
