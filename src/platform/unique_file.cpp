/*
 * Makes new files without replacing any: open with O_CREAT and O_EXCL fails on a taken name, so
 * checking and claiming are one step and two processes cannot get the same file. createUniqueFile
 * counts through numbered names, createPartFile tries random ones, and both return the path of an
 * empty, closed file. removePartFiles finds the latter again by their shared prefix.
 */
#include "platform/unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace fixdesk::platform {
namespace {

constexpr int kMaxNumbered = 999;

// "bundle.tar.gz" numbered 2 is "bundle (2).tar.gz".
std::string numbered(const std::string& name, int n) {
  if (n == 0) return name;
  // The first dot splits the name, so "a.b.txt" with 1 becomes "a (1).b.txt"; without a dot the
  // number goes at the end.
  const auto dot = name.find('.');
  const auto stem = name.substr(0, dot);
  const auto extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return fmt::format("{} ({}){}", stem, n, extension);
}

}  // namespace

base::Result<std::string> createUniqueFile(const std::filesystem::path& folder, const std::string& name) {
  // The explicit length 2 keeps the null byte in the set; it would otherwise cut the name short at
  // c_str(). Refusing a leading dot also rules out "." and "..".
  if (name.empty() || name.starts_with('.') || name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    return base::fail(fmt::format("cannot save a file named {:?}", name));
  }
  std::error_code ec;
  // An absolute path stays right for the caller even if the working directory changes.
  auto dir = std::filesystem::absolute(folder, ec);
  if (ec) return base::fail(fmt::format("save folder {}: {}", folder.string(), ec.message()));
  for (int n = 0; n <= kMaxNumbered; ++n) {
    const auto path = (dir / numbered(name, n)).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another number; other failures end the search at once.
    if (errno != EEXIST) return base::fail(fmt::format("cannot save {}: {}", path, std::strerror(errno)));
  }
  return base::fail(fmt::format("cannot save {:?}: every numbered name up to {} is taken", name, kMaxNumbered));
}

namespace {

// The process's own prefix, so that what it leaves can be told from another's.
std::string partPrefix(const std::string& path) {
  // The dash after the process id keeps process 12 from matching the files of process 123.
  return fmt::format("{}.part-{}-", path, ::getpid());
}

}  // namespace

base::Result<std::string> createPartFile(const std::string& path) {
  // Mode 0666 less the umask, as any file the user saves: a temporary file's 0600 would stay with the
  // bundle, and a fixed mode would ignore a stricter umask.
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    const auto part = fmt::format("{}{:08x}", partPrefix(path), random());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return part;
    }
    // Leaves errno as open set it, for the message below.
    if (errno != EEXIST) break;
  }
  return base::fail(fmt::format("cannot save {}: {}", path, std::strerror(errno)));
}

void removePartFiles(const std::string& path) {
  const std::filesystem::path prefix = partPrefix(path);
  // A bare file name has no parent, and its part files lie in the working directory.
  const auto dir = prefix.has_parent_path() ? prefix.parent_path() : std::filesystem::path(".");
  const auto name = prefix.filename().string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().starts_with(name)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace fixdesk::platform
