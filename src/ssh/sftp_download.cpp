#include "ssh/sftp_download.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace fixdesk::ssh {
namespace {

// SFTP version 3 packet types and codes.
constexpr std::uint8_t kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5;
constexpr std::uint8_t kStatus = 101, kHandle = 102, kData = 103;
constexpr std::uint32_t kVersion3 = 3, kOpenRead = 1, kStatusOk = 0, kStatusEof = 1;

// 16 reads of 64 KiB in flight keep a loopback link busy while staying inside libssh's window.
constexpr std::uint32_t kReadSize = 64 * 1024;
constexpr std::size_t kReadsInFlight = 16;

const base::Error ErrChannelEnded("sftp: channel closed before the copy finished");
const base::Error ErrBadPacket("sftp: malformed packet");

void putU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
void putU64(std::string& out, std::uint64_t v) {
  putU32(out, static_cast<std::uint32_t>(v >> 32));
  putU32(out, static_cast<std::uint32_t>(v));
}
void putString(std::string& out, std::string_view s) {
  putU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

std::uint32_t getU32(std::string_view s) {
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
// Reads a length-prefixed string from the front of body; nullopt when it does not fit.
std::optional<std::string_view> takeString(std::string_view& body) {
  if (body.size() < 4) return std::nullopt;
  const std::uint32_t n = getU32(body);
  if (body.size() - 4 < n) return std::nullopt;
  auto s = body.substr(4, n);
  body.remove_prefix(4 + n);
  return s;
}

base::Error statusError(std::string_view body) {
  if (body.size() < 4) return ErrBadPacket;
  body.remove_prefix(4);
  std::string message(takeString(body).value_or("failure"));
  for (auto& c : message) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base::errorf("sftp: {}", message);
}

}  // namespace

SftpDownload::SftpDownload(std::string remotePath, std::string localPath, Done done)
    : remotePath_(std::move(remotePath)), localPath_(std::move(localPath)), done_(std::move(done)) {}

void SftpDownload::start(Loop& loop, std::string remotePath, std::string localPath, Done done) {
  auto self = std::make_shared<SftpDownload>(std::move(remotePath), std::move(localPath), std::move(done));
  // The channel's hooks keep the download alive until the channel has ended.
  self->channel_ = ChannelTask::start(loop, subsystemRequest("sftp"),
                                      {.output =
                                           [self](std::string_view b, bool isStderr) {
                                             if (!isStderr) self->onOutput(b);
                                           },
                                       .hasRoom = {},
                                       .started = [self](base::Result<void> r) { self->onStarted(std::move(r)); },
                                       .ended =
                                           [self](ChannelEnd end) {
                                             self->onEnded(end);
                                             self->channel_.reset();  // breaks the cycle
                                           }});
}

void SftpDownload::onStarted(base::Result<void> started) {
  if (!started) return;  // onEnded reports it
  std::string payload;
  putU32(payload, kVersion3);
  send(kInit, payload);
}

void SftpDownload::send(std::uint8_t type, const std::string& payload) {
  std::string packet;
  putU32(packet, static_cast<std::uint32_t>(payload.size() + 1));
  packet.push_back(static_cast<char>(type));
  packet += payload;
  if (channel_) (void)channel_->write(packet);
}

void SftpDownload::onOutput(std::string_view bytes) {
  in_.append(bytes);
  while (in_.size() - inPos_ >= 4) {
    std::string_view rest(in_.data() + inPos_, in_.size() - inPos_);
    const std::uint32_t length = getU32(rest);
    if (length < 1) return stop(ErrBadPacket);
    if (rest.size() - 4 < length) break;
    std::string_view packet = rest.substr(4, length);
    inPos_ += 4 + length;
    const auto type = static_cast<std::uint8_t>(packet[0]);
    packet.remove_prefix(1);
    if (type == kVersion) {
      handle(type, 0, packet);
      continue;
    }
    if (packet.size() < 4) return stop(ErrBadPacket);
    handle(type, getU32(packet), packet.substr(4));
  }
  if (inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  } else if (inPos_ > in_.size() / 2) {
    in_.erase(0, inPos_);
    inPos_ = 0;
  }
}

void SftpDownload::handle(std::uint8_t type, std::uint32_t id, std::string_view body) {
  switch (type) {
    case kVersion: {
      std::string payload;
      openId_ = nextId_++;
      putU32(payload, openId_);
      putString(payload, remotePath_);
      putU32(payload, kOpenRead);
      putU32(payload, 0);  // no attributes
      send(kOpen, payload);
      return;
    }
    case kHandle:
      if (id == openId_) onHandle(body);
      return;
    case kData:
      onData(id, body);
      return;
    case kStatus:
      onStatus(id, body);
      return;
    default:
      return;
  }
}

void SftpDownload::onHandle(std::string_view body) {
  auto handle = takeString(body);
  if (!handle) return stop(ErrBadPacket);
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
  if (!data || data->size() > read.length) return stop(ErrBadPacket);
  std::size_t written = 0;
  while (written < data->size()) {
    const auto n = ::pwrite(local_.get(), data->data() + written, data->size() - written,
                            static_cast<off_t>(read.offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return stop(base::errorf("write {}: {}", localPath_, std::strerror(errno)));
    }
    written += static_cast<std::size_t>(n);
  }
  if (data->size() < read.length) {
    sendRead(read.offset + data->size(), read.length - static_cast<std::uint32_t>(data->size()));
  }
  fillPipeline();
}

void SftpDownload::onStatus(std::uint32_t id, std::string_view body) {
  if (body.size() < 4) return stop(ErrBadPacket);
  const std::uint32_t code = getU32(body);
  if (id == closeId_) {
    if (code != kStatusOk && !error_) error_ = statusError(body);
    if (channel_) (void)channel_->close();
    return;
  }
  if (id == openId_) return stop(statusError(body));
  if (reads_.erase(id) == 0 || stopping_) return;
  if (code != kStatusEof) return stop(statusError(body));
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
  send(kRead, payload);
}

void SftpDownload::fillPipeline() {
  while (!eof_ && !stopping_ && reads_.size() < kReadsInFlight) {
    sendRead(nextOffset_, kReadSize);
    nextOffset_ += kReadSize;
  }
  if (eof_ && reads_.empty() && !stopping_) stop(std::nullopt);
}

void SftpDownload::stop(std::optional<base::Error> error) {
  if (!error_) error_ = std::move(error);
  if (stopping_) return;
  stopping_ = true;
  if (local_.reset() != 0 && !error_) error_ = base::errorf("close {}: {}", localPath_, std::strerror(errno));
  if (!handle_.empty() && channel_ && channel_->running()) {
    std::string payload;
    closeId_ = nextId_++;
    putU32(payload, closeId_);
    putString(payload, handle_);
    send(kClose, payload);
    return;  // the close reply closes the channel
  }
  if (channel_) (void)channel_->close();
}

void SftpDownload::onEnded(const ChannelEnd& end) {
  local_.reset();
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
