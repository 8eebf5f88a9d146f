/*
 * Runs one download as a chain of replies: the channel's start sends the init packet, the version
 * reply sends the open, the handle reply opens the local file and starts the reads, and data
 * replies are written out and make room for more reads. An end-of-file status ends new reads at
 * fresh offsets, and once the outstanding ones are answered stop() begins the shutdown. The first
 * error stays in error_, and done_ hears the outcome only after the channel has ended.
 */
#include "ssh/sftp_download.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace fixdesk::ssh {
namespace {

// 16 reads of 64 KiB in flight keep a loopback link busy while staying inside libssh's window.
constexpr std::size_t kReadsInFlight = 16;

// Used when the channel ends early and ChannelEnd brings no error of its own.
const base::Error ErrChannelEnded("sftp: channel closed before the copy finished");

}  // namespace

SftpDownload::SftpDownload(std::string remotePath, std::string localPath, Done done, std::shared_ptr<Progress> progress)
    : remotePath_(std::move(remotePath)),
      localPath_(std::move(localPath)),
      done_(std::move(done)),
      progress_(progress ? std::move(progress) : std::make_shared<Progress>()) {}

std::shared_ptr<ChannelTask> SftpDownload::post(Loop& loop, std::string remotePath, std::string localPath, Done done,
                                                std::shared_ptr<Progress> progress) {
  auto self =
      std::make_shared<SftpDownload>(std::move(remotePath), std::move(localPath), std::move(done), std::move(progress));
  // The channel's hooks keep the download alive until the channel has ended, which breaks the cycle. The
  // channel is set before the loop sees the task: on a dead connection it ends at once.
  self->channel_ = std::make_shared<ChannelTask>(
      loop, subsystemRequest("sftp"),
      ChannelHooks{.output =
                       [self](std::string_view b, bool isStderr) {
                         if (!isStderr) self->onOutput(b);
                       },
                   .hasRoom = {},
                   .started = [self](base::Result<void> r) { self->onStarted(std::move(r)); },
                   .ended =
                       [self](ChannelEnd end) {
                         self->onEnded(end);
                         self->channel_.reset();
                       }});
  // The ended hook may reset self->channel_ on the loop thread before this function returns, so
  // the rest works on its own pointer.
  auto channel = self->channel_;
  if (!channel->post()) {
    // A refused task never gets its ended hook, so the cycle between download and channel has to
    // be broken here.
    self->channel_.reset();
    return nullptr;
  }
  return channel;
}

void SftpDownload::onStarted(base::Result<void> started) {
  if (!started) return;  // onEnded reports it
  progress_->started.store(true);
  std::string payload;
  putU32(payload, kSftpVersion3);
  send(kSftpInit, payload);
}

void SftpDownload::send(std::uint8_t type, const std::string& payload) {
  if (channel_) (void)channel_->write(sftpPacket(type, payload));
}

void SftpDownload::onOutput(std::string_view bytes) {
  if (broken_) return;
  in_.feed(bytes);
  // One piece may hold several packets or a fraction of one. The loop also goes on after stop(),
  // because the close reply is still to be read.
  for (;;) {
    auto packet = in_.next();
    if (!packet) {
      broken_ = true;
      stop(packet.error());
      if (channel_) (void)channel_->close();  // also when a close reply was awaited: it cannot be read now
      return;
    }
    if (!*packet) return;
    handle(**packet);
  }
}

void SftpDownload::handle(const SftpPacket& packet) {
  switch (packet.type) {
    case kSftpVersion: {
      std::string payload;
      openId_ = nextId_++;
      putU32(payload, openId_);
      putString(payload, remotePath_);
      putU32(payload, kSftpOpenRead);
      putU32(payload, 0);  // no attributes
      send(kSftpOpen, payload);
      return;
    }
    case kSftpHandle:
      if (packet.id == openId_) onHandle(packet.body);
      return;
    case kSftpData:
      onData(packet.id, packet.body);
      return;
    case kSftpStatus:
      onStatus(packet.id, packet.body);
      return;
    default:
      return;
  }
}

void SftpDownload::onHandle(std::string_view body) {
  auto handle = takeString(body);
  if (!handle) return stop(ErrSftpBadPacket);
  // Stored before the local open, so that stop() can still close the remote handle if that open
  // fails. The local file is truncated only now: a remote file the server refuses leaves an
  // existing local one as it was.
  handle_ = std::string(*handle);
  local_.reset(::open(localPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!local_) return stop(base::errorf("open {}: {}", localPath_, std::strerror(errno)));
  fillPipeline();
}

void SftpDownload::onData(std::uint32_t id, std::string_view body) {
  const auto it = reads_.find(id);
  if (it == reads_.end()) return;
  const Read read = it->second;
  reads_.erase(it);
  if (stopping_) return;
  auto data = takeString(body);
  // More bytes than asked for would spill into the range of another read.
  if (!data || data->size() > read.length) return stop(ErrSftpBadPacket);
  std::size_t written = 0;
  while (written < data->size()) {
    // Replies may come in any order, so each is written at the offset its request remembered.
    const auto n = ::pwrite(local_.get(), data->data() + written, data->size() - written,
                            static_cast<off_t>(read.offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return stop(base::errorf("write {}: {}", localPath_, std::strerror(errno)));
    }
    written += static_cast<std::size_t>(n);
  }
  progress_->copied.fetch_add(written);
  // A short reply is no end of file yet, so the missing part is asked for again. With a file of
  // 100000 bytes, the read at 65536 can bring 34464 bytes; the next one asks for 31072 at 100000
  // and meets the end.
  if (data->size() < read.length) {
    sendRead(read.offset + data->size(), read.length - static_cast<std::uint32_t>(data->size()));
  }
  fillPipeline();
}

void SftpDownload::onStatus(std::uint32_t id, std::string_view body) {
  // The code is read from a copy because sftpStatusError parses body from its start.
  std::string_view rest = body;
  const auto code = takeU32(rest);
  if (!code) return stop(ErrSftpBadPacket);
  if (id == closeId_) {
    if (*code != kSftpStatusOk && !error_) error_ = sftpStatusError(body);
    if (channel_) (void)channel_->close();
    return;
  }
  // A successful open is answered with a handle, so a status ends the copy whatever its code.
  if (id == openId_) return stop(sftpStatusError(body));
  if (reads_.erase(id) == 0 || stopping_) return;
  if (*code != kSftpStatusEof) return stop(sftpStatusError(body));
  // Reads at lower offsets may still be unanswered, so the copy is not finished yet. Their short
  // replies are still completed, as onData calls sendRead without looking at eof_.
  eof_ = true;
  fillPipeline();
}

void SftpDownload::sendRead(std::uint64_t offset, std::uint32_t length) {
  std::string payload;
  const std::uint32_t id = nextId_++;
  putU32(payload, id);
  putString(payload, handle_);
  putU64(payload, offset);
  putU32(payload, length);
  reads_[id] = {offset, length};
  send(kSftpRead, payload);
}

void SftpDownload::fillPipeline() {
  // The size is never asked for; reads run past the end until a status says so. The first call
  // sends 16, at offsets 0 to 983040, and each finished read then makes room for another.
  while (!eof_ && !stopping_ && reads_.size() < kReadsInFlight) {
    sendRead(nextOffset_, kSftpReadSize);
    nextOffset_ += kSftpReadSize;
  }
  if (eof_ && reads_.empty() && !stopping_) stop(std::nullopt);
}

void SftpDownload::stop(std::optional<base::Error> error) {
  // Recorded before the check below, so a failure while the close reply is awaited still counts.
  if (!error_) error_ = std::move(error);
  if (stopping_) return;
  stopping_ = true;
  // A failed close can be the first sign that written data was lost, so it fails the copy.
  if (local_.reset() != 0 && !error_) error_ = base::errorf("close {}: {}", localPath_, std::strerror(errno));
  // On a broken stream the close reply could never be read.
  if (!handle_.empty() && !broken_ && channel_ && channel_->running()) {
    std::string payload;
    closeId_ = nextId_++;
    putU32(payload, closeId_);
    putString(payload, handle_);
    send(kSftpClose, payload);
    return;  // the close reply closes the channel
  }
  if (channel_) (void)channel_->close();
}

void SftpDownload::onEnded(const ChannelEnd& end) {
  local_.reset();
  // Once stop() has run after the end of file, all data is written: a connection lost before the
  // close reply does not turn the copy into a failure.
  const bool finished = stopping_ && (error_ || eof_);
  if (!error_ && !finished) error_ = end.error.value_or(ErrChannelEnded);
  report();
}

void SftpDownload::report() {
  if (reported_) return;
  reported_ = true;
  if (error_) {
    done_(base::fail(*error_));
  } else {
    done_({});
  }
}

}  // namespace fixdesk::ssh
