#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"
#include "ssh/channel_task.h"
#include "ssh/sftp_packets.h"

namespace fixdesk::ssh {

// Copies one remote file over an SFTP (version 3) channel, driven by the loop: a blocking SFTP call
// would hang forever on a frozen peer, so requests go out and replies are parsed as bytes arrive,
// with many reads in flight.
class SftpDownload : public std::enable_shared_from_this<SftpDownload> {
 public:
  using Done = std::function<void(base::Result<void>)>;

  // How far the copy got, readable from any thread while it runs.
  struct Progress {
    std::atomic<bool> started = false;      // the SFTP channel is open
    std::atomic<std::uint64_t> copied = 0;  // bytes written to the local file
  };

  // Any thread: hands the copy to the loop. done is called once, on the loop thread. Returns the copy's
  // channel, for a caller that gives up to withdraw; nullptr (and done never called) once the loop has
  // stopped.
  static std::shared_ptr<ChannelTask> post(Loop& loop, std::string remotePath, std::string localPath, Done done,
                                           std::shared_ptr<Progress> progress = nullptr);

  SftpDownload(std::string remotePath, std::string localPath, Done done, std::shared_ptr<Progress> progress);

 private:
  struct Read {
    std::uint64_t offset;
    std::uint32_t length;
  };

  void onStarted(base::Result<void> started);
  void onOutput(std::string_view bytes);
  void onEnded(const ChannelEnd& end);
  void handle(const SftpPacket& packet);
  void onHandle(std::string_view body);
  void onData(std::uint32_t id, std::string_view body);
  void onStatus(std::uint32_t id, std::string_view body);
  void sendRead(std::uint64_t offset, std::uint32_t length);
  void fillPipeline();
  void send(std::uint8_t type, const std::string& payload);
  // Closes the local file, then the remote handle, then the channel, keeping the first error.
  void stop(std::optional<base::Error> error);
  void report();

  const std::string remotePath_;
  const std::string localPath_;
  Done done_;
  const std::shared_ptr<Progress> progress_;
  std::shared_ptr<ChannelTask> channel_;  // until it has ended: its hooks hold this copy meanwhile
  SftpPacketReader in_;
  std::uint32_t nextId_ = 1;
  std::uint32_t openId_ = 0;
  std::uint32_t closeId_ = 0;
  std::string handle_;
  base::UniqueFd local_;
  std::map<std::uint32_t, Read> reads_;
  std::uint64_t nextOffset_ = 0;
  bool eof_ = false;
  bool stopping_ = false;
  bool broken_ = false;  // the server's stream cannot be read any further
  bool reported_ = false;
  std::optional<base::Error> error_;
};

}  // namespace fixdesk::ssh
