#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "ssh/connector.h"

namespace fixdesk::curlssh::testing {

// Runs each command through a real /bin/sh with a stub curl first in PATH, as the appliance would,
// so a test sees exactly the argument vector and standard input that curl would get. The stub
// answers with `reply` (body, newline, status, as curl's write-out prints them).
class StubCurlConn : public ssh::Connector {
 public:
  struct Run {
    std::vector<std::string> args;
    std::string input;
  };

  StubCurlConn() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "stub_curl_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = tmpl;
    std::ofstream(dir_ / "curl") << "#!/bin/sh\n"
                                    "d=$(dirname \"$0\")\n"
                                    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >\"$d/args\"\n"
                                    ": >\"$d/input\"\n"
                                    "for a in \"$@\"; do [ \"$a\" = @- ] && cat >\"$d/input\"; done\n"
                                    "cat \"$d/reply\"\n";
    std::filesystem::permissions(dir_ / "curl", std::filesystem::perms::owner_all);
    setReply("{}\n200");
  }
  ~StubCurlConn() override { std::filesystem::remove_all(dir_); }

  void setReply(const std::string& output) { std::ofstream(dir_ / "reply", std::ios::binary) << output; }

  std::string Addr() const override { return "stub"; }
  base::Result<void> Close() override { return {}; }
  ssh::CommandOutput Exec(const std::string& command) override { return ExecInput(command, {}); }
  ssh::CommandOutput ExecSudo(const std::string& command) override {
    ADD_FAILURE() << "service calls never use sudo: " << command;
    return {"", base::Error("sudo")};
  }
  ssh::CommandOutput ExecInput(const std::string& command, const std::string& input) override {
    std::lock_guard lock(mu_);
    commands.push_back(command);
    std::ofstream(dir_ / "stdin", std::ios::binary) << input;
    std::filesystem::remove(dir_ / "args");
    const std::string shell = "PATH=" + base::shellQuote(dir_.string() + ":/usr/bin:/bin") + " /bin/sh -c " +
                              base::shellQuote(command) + " <" + base::shellQuote((dir_ / "stdin").string());
    FILE* p = ::popen(shell.c_str(), "r");
    if (p == nullptr) return {"", base::Error("popen failed")};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    if (std::filesystem::exists(dir_ / "args")) runs.push_back({splitArgs(read("args")), read("input")});
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {out, base::Error("Process exited with status 1")};
    return {out, std::nullopt};
  }

  std::vector<std::string> commands;
  std::vector<Run> runs;  // what curl got, per command that reached it

 private:
  std::string read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> splitArgs(const std::string& output) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (auto nul = output.find('\0'); nul != std::string::npos; nul = output.find('\0', at)) {
      words.push_back(output.substr(at, nul - at));
      at = nul + 1;
    }
    return words;
  }

  std::mutex mu_;
  std::filesystem::path dir_;
};

// Values a user could type, each of which would change a command if it were not quoted.
inline const std::vector<std::string> kHostileValues = {
    "it's",
    "''",
    "$(echo pwned)",
    "`id`",
    "a\nb",
    "-rf",
    "'; echo pwned; '",
    "\\'",
    "\"x\" \\\\",
    "",
    "a b\tc",
    "caf\xc3\xa9 \xe2\x98\x95",
    "x&y=z#w?v%20",
    "--data @/etc/passwd",
};

}  // namespace fixdesk::curlssh::testing
