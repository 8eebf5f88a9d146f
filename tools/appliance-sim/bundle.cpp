#include "bundle.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

#include <fmt/core.h>

namespace fixdesk::sim {
namespace {

constexpr std::size_t kBlock = 512;
constexpr const char* kBinaryName = "var/log/agent/metrics.bin";

// A ustar header for a regular file, mode 0644, owned by root.
std::array<char, kBlock> tarHeader(const std::string& name, std::uint64_t size, std::time_t mtime) {
  std::array<char, kBlock> h{};
  std::snprintf(h.data(), 100, "%s", name.c_str());
  std::snprintf(h.data() + 100, 8, "%07o", 0644);
  std::snprintf(h.data() + 108, 8, "%07o", 0);
  std::snprintf(h.data() + 116, 8, "%07o", 0);
  std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(h.data() + 136, 12, "%011llo", static_cast<unsigned long long>(mtime));
  std::memset(h.data() + 148, ' ', 8);
  h[156] = '0';
  std::memcpy(h.data() + 257, "ustar", 6);
  std::memcpy(h.data() + 263, "00", 2);
  std::snprintf(h.data() + 265, 32, "root");
  std::snprintf(h.data() + 297, 32, "root");
  unsigned sum = 0;
  for (char c : h) sum += static_cast<unsigned char>(c);
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  h[155] = ' ';
  return h;
}

// A gzip stream into a file; each write is compressed at the level in force.
class GzipFile {
 public:
  explicit GzipFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb"), &std::fclose) {
    if (!file_) {
      error_ = fmt::format("cannot create {}: {}", path, std::strerror(errno));
      return;
    }
    // windowBits 15 + 16: a gzip wrapper instead of zlib's own.
    if (deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      error_ = "cannot start the compressor";
    else
      open_ = true;
  }
  ~GzipFile() {
    if (open_) deflateEnd(&z_);
  }
  GzipFile(const GzipFile&) = delete;
  GzipFile& operator=(const GzipFile&) = delete;

  // Random bytes would only cost time at a compressing level. The level changes at a block
  // boundary, which the flush makes; whatever the change still emits lands in the buffer.
  void storeOnly() {
    pump(nullptr, 0, Z_FULL_FLUSH);
    if (!error_.empty()) return;
    z_.next_out = out_.data();
    z_.avail_out = out_.size();
    if (deflateParams(&z_, Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY) != Z_OK) error_ = "cannot change the level";
    emit();
  }
  void write(const void* data, std::size_t size) { pump(data, size, Z_NO_FLUSH); }
  void zeros(std::size_t size) {
    static const std::array<char, kBlock> zero{};
    for (; size > 0 && error_.empty(); size -= std::min(size, kBlock)) write(zero.data(), std::min(size, kBlock));
  }
  // Compressed bytes written so far, after pushing out what is pending.
  std::uint64_t flushedSize() {
    pump(nullptr, 0, Z_FULL_FLUSH);
    return z_.total_out;
  }
  std::string finish() {
    pump(nullptr, 0, Z_FINISH);
    if (error_.empty() && std::fflush(file_.get()) != 0) error_ = std::strerror(errno);
    return error_;
  }
  const std::string& error() const { return error_; }

 private:
  void pump(const void* data, std::size_t size, int flush) {
    if (!error_.empty()) return;
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z_.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    do {
      z_.next_out = out_.data();
      z_.avail_out = out_.size();
      rc = deflate(&z_, flush);
      if (!emit()) return;
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  // Writes what the compressor put into the buffer.
  bool emit() {
    const std::size_t have = out_.size() - z_.avail_out;
    if (have > 0 && std::fwrite(out_.data(), 1, have, file_.get()) != have) {
      error_ = std::strerror(errno);
      return false;
    }
    return true;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  z_stream z_{};
  std::array<unsigned char, 64 * 1024> out_;
  bool open_ = false;
  std::string error_;
};

void addFile(GzipFile& gz, const std::string& name, const std::string& content, std::time_t now) {
  const auto header = tarHeader(name, content.size(), now);
  gz.write(header.data(), header.size());
  gz.write(content.data(), content.size());
  gz.zeros((kBlock - content.size() % kBlock) % kBlock);
}

}  // namespace

std::string writeBundle(const std::string& path, const std::vector<BundleFile>& texts, std::int64_t bytes,
                        std::uint64_t seed) {
  const std::string part = path + ".part";
  const std::time_t now = std::time(nullptr);
  std::string error;
  {
    GzipFile gz(part);
    for (const auto& [name, content] : texts) addFile(gz, name, content, now);
    // What is left of the size after the texts, the binary file's header, the end blocks and the
    // gzip trailer goes into the binary file.
    const std::int64_t used = static_cast<std::int64_t>(gz.flushedSize()) + 2 * kBlock + 64;
    const std::uint64_t fill = bytes > used ? static_cast<std::uint64_t>(bytes - used) : 0;
    const auto header = tarHeader(kBinaryName, fill, now);
    gz.write(header.data(), header.size());
    gz.storeOnly();
    std::mt19937_64 random(seed);
    std::array<std::uint64_t, 8192> chunk;
    for (std::uint64_t left = fill; left > 0 && gz.error().empty();) {
      for (auto& w : chunk) w = random();
      const std::size_t n = std::min<std::uint64_t>(left, sizeof chunk);
      gz.write(chunk.data(), n);
      left -= n;
    }
    gz.zeros((kBlock - fill % kBlock) % kBlock);
    gz.zeros(2 * kBlock);  // end of archive
    error = gz.finish();
  }
  if (error.empty() && std::rename(part.c_str(), path.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) std::remove(part.c_str());
  return error;
}

}  // namespace fixdesk::sim
