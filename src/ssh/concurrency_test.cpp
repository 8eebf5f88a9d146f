/*
 * Puts a shell, a streamed command, a file copy and many short commands on one connection at the
 * same time and checks that their output arrives complete and unmixed. Reader threads move live
 * output into collectors and end only when their session does, so the order of the locals matters
 * for leaving early.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "ssh/client.h"
#include "ssh/testing/collector.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

using namespace std::chrono_literals;

// Drains a live session's output into a collector on a thread of its own.
std::jthread drain(LiveSession& session, testing::Collector& into) {
  return std::jthread([&session, &into] {
    while (auto chunk = session.Output().recv()) into.append(*chunk);
    into.end();
  });
}

// More channels at once than the server's 10 sessions per connection: opens above the cap wait.
TEST(Concurrency, ManyExecsBesideShellStreamAndDownload) {
  auto sshd = testing::Sshd::start();
  ASSERT_TRUE(sshd) << sshd.error().message();
  auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), (*sshd)->clientOptions());
  ASSERT_TRUE(client) << client.error().message();
  auto& c = **client;

  const auto remote = (*sshd)->dir() / "data.bin";
  std::ofstream{remote}.close();
  std::filesystem::resize_file(remote, 32 << 20);
  ::chmod(remote.c_str(), 0644);

  auto shell = c.OpenShell();
  ASSERT_TRUE(shell) << shell.error().message();
  auto stream = c.StreamCommand("seq 1 200000");
  ASSERT_TRUE(stream) << stream.error().message();
  testing::Collector shellOut, streamOut;
  auto shellReader = drain(**shell, shellOut);
  auto streamReader = drain(**stream, streamOut);
  // Whatever way the test leaves, the readers can only be joined once the sessions have ended.
  struct CloseOnExit {
    // Locals die in reverse order, so this closes the client before the readers declared above are
    // joined; an open shell would otherwise keep its reader in recv.
    VfSshClient& client;
    ~CloseOnExit() { (void)client.Close(); }
  } closeOnExit{c};

  base::Result<void> downloaded;
  std::jthread download([&] { downloaded = c.Download(remote.string(), ((*sshd)->dir() / "data.copy").string()); });

  // Up to 16 commands run at once, 64 in all; with the shell, the stream and the copy that can ask
  // for 19 channels.
  constexpr int kThreads = 16, kPerThread = 4;
  // One list per thread, so no lock is needed; leaving the block joins the workers before the
  // lists are read.
  std::vector<std::string> failures[kThreads];
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&c, t, &failures] {
        for (int i = 0; i < kPerThread; ++i) {
          const std::string word = std::to_string(t) + "-" + std::to_string(i);
          auto out = c.Exec("echo " + word);
          if (!out.ok() || out.output != word + "\n") failures[t].push_back(out.ok() ? out.output : out.err->message());
        }
      });
    }
    // The terminal's echo of the typed line holds the formula, so shell-42 can only come from the
    // shell having run it.
    ASSERT_TRUE((*shell)->Write("echo shell-$((6*7))\r"));
    ASSERT_TRUE(shellOut.waitFor("shell-42")) << shellOut.text() << "\nstream bytes " << streamOut.text().size();
  }
  for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.front();

  download.join();
  EXPECT_TRUE(downloaded) << downloaded.error().message();
  EXPECT_EQ(std::filesystem::file_size((*sshd)->dir() / "data.copy"), 32u << 20);
  ASSERT_TRUE(streamOut.waitEnd());
  EXPECT_TRUE(streamOut.text().ends_with("199999\n200000\n"));
  // Lines of 2 to 7 bytes, newline included: 18 + 270 + 3600 + 45000 + 540000 + 700007.
  EXPECT_EQ(streamOut.text().size(), 1288895u);  // the bytes of seq 1 200000
  ASSERT_TRUE((*shell)->Close());
  ASSERT_TRUE(shellOut.waitEnd());
}

}  // namespace
}  // namespace fixdesk::ssh
