/*
 * Fetches a device's log bundle into a local file, and saves log text the caller supplies. A
 * download starts a collection task on the device, polls it until it ends or time runs out, asks a
 * path-choosing function for the destination, then copies into a part file and renames that into
 * place. The two public downloads differ in that function: a save dialog, or a new unique file in
 * a folder chosen earlier and kept under the App's mutex. The task functions, the dialog and the
 * timing must be set before a download, which wireLogOps does.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "app/app.h"
#include "app/wiring.h"
#include "base/text.h"
#include "base/ticker.h"
#include "base/unique_fd.h"
#include "platform/unique_file.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;

constexpr const char* kErrNoUiContext = "no UI context";
constexpr const char* kBundleDialogTitle = "Save device logs";
constexpr const char* kFolderDialogTitle = "Choose a folder for the log bundles";
constexpr const char* kLogDialogTitle = "Save log";
constexpr const char* kLogDefaultName = "device-log.txt";

// The text after the last path separator.
std::string lastElement(const std::string& path) {
  // "/var/tmp/logs-1.tar.gz" gives "logs-1.tar.gz"; a path without a slash is returned whole.
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

base::Result<void> writeFile(const std::string& path, const std::string& text) {
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return base::fail(base::Error(std::strerror(errno)));
  // write may take fewer bytes than offered, so done moves on by what was taken. Empty text skips
  // the loop and leaves an empty file.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    // A signal came before anything was written; done is unchanged, so the same bytes are offered
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(base::Error(std::strerror(errno)));
    done += static_cast<std::size_t>(n);
  }
  // Closing can report a write error that the writes themselves did not, so it is checked before
  // success is returned.
  if (fd.reset() != 0) return base::fail(base::Error(std::strerror(errno)));
  return {};
}

// No bundle was saved: the empty file that saving into a folder made for it goes too, so that no
// file under a bundle's name holds nothing.
base::Result<std::string> failedSave(const std::string& path, base::Error why) {
  // lstat does not follow a symbolic link, so a link at this path stays, and so does a file that
  // already had content.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
  return base::fail(std::move(why));
}

}  // namespace

void wireLogOps(App& a) {
  a.logsTiming = logsTiming{.interval = 2s, .timeout = 300s};
  // vftool is captured when this line runs, so it must be set on the App before the wiring.
  a.logsCreate = [v = a.vftool](ssh::Connector& conn) { return v->CreateLogsTask(conn); };
  a.logsResult = [v = a.vftool](ssh::Connector& conn, const std::string& taskID) {
    return v->LogsTaskResult(conn, taskID);
  };
  // Holds a plain pointer to the App and must not outlive it. The UI context is looked up at each
  // call, so it may be set after the wiring.
  a.saveDialog = [app = &a](const std::string& defaultName) -> base::Result<std::string> {
    auto ctx = app->uiContext();
    if (!ctx) return base::fail(kErrNoUiContext);
    return ctx->saveFileDialog(kBundleDialogTitle, defaultName);
  };
}

base::Result<std::string> App::DownloadDeviceLogs(const std::string& key) {
  return downloadLogs(key, saveDialog);
}

base::Result<std::string> App::ChooseLogsFolder() {
  auto ctx = uiContext();
  if (!ctx) return base::fail(kErrNoUiContext);
  auto folder = ctx->chooseFolderDialog(kFolderDialogTitle);
  if (!folder) return base::fail(folder.error());
  // An empty path means the dialog was cancelled; a folder chosen earlier then stays in use.
  if (!folder->empty()) {
    std::lock_guard lock(mu);
    logsFolder = *folder;
  }
  return folder;
}

base::Result<std::string> App::DownloadDeviceLogsToFolder(const std::string& key) {
  std::string folder;
  {
    // Copied under the lock and used without it, so the mutex is not held through a download that
    // can take minutes.
    std::lock_guard lock(mu);
    folder = logsFolder;
  }
  if (folder.empty()) return base::fail(kErrNoLogsFolder);
  // The lambda owns its copy of the folder, so choosing another one during the wait does not
  // redirect this bundle.
  return downloadLogs(key, [folder](const std::string& name) { return platform::createUniqueFile(folder, name); });
}

base::Result<std::string> App::downloadLogs(const std::string& key, const SaveDialogFunc& choosePath) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  auto task = logsCreate(**conn);
  if (!task) return base::fail(base::Error::wrap("could not start log collection: %w", task.error()));
  if (task->TaskID.empty()) return base::fail("the device did not return a log collection task");
  auto done = awaitLogsTask(**conn, task->TaskID);
  if (!done) return base::fail(done.error());
  if (done->AbsoluteFileName.empty()) {
    return base::fail("the device reported the logs were collected but gave no file to read");
  }
  // Asked only now: the user chooses once the bundle exists.
  auto path = choosePath(lastElement(done->AbsoluteFileName));
  if (!path) return base::fail(path.error());
  if (path->empty()) return std::string();
  // Copying files is a second interface that a connection may or may not implement, so it is asked
  // for at run time.
  auto* fetcher = dynamic_cast<ssh::FileFetcher*>(conn->get());
  if (!fetcher) return failedSave(*path, base::Error("this connection cannot transfer files"));
  // The chosen path receives the bundle by one rename, so a copy that breaks off never damages a
  // file already there.
  auto part = platform::createPartFile(*path);
  if (!part) return failedSave(*path, part.error());
  if (auto copied = fetcher->Download(done->AbsoluteFileName, *part); !copied) {
    ::unlink(part->c_str());
    return failedSave(*path, base::Error::wrap("could not read the log bundle off the device: %w", copied.error()));
  }
  if (::rename(part->c_str(), path->c_str()) != 0) {
    // The message is built before the unlink, which could overwrite errno.
    const base::Error why(fmt::format("cannot save {}: {}", *path, std::strerror(errno)));
    ::unlink(part->c_str());
    return failedSave(*path, why);
  }
  return *path;
}

// A failed poll is not the end: polling goes on until the device reports an end or time runs out.
base::Result<vftool::LogsTask> App::awaitLogsTask(ssh::Connector& conn, const std::string& taskID) {
  const auto deadline = base::Clock::now() + logsTiming.timeout;
  base::Ticker ticker(logsTiming.interval);
  std::optional<base::Error> lastErr;
  for (;;) {
    // The wait comes before the first poll. It ends early when the context of the App's tasks
    // ends, and that context's error is returned.
    if (!ticker.wait(tasks_.context())) return base::fail(*tasks_.context().err());
    auto task = logsResult(conn, taskID);
    if (!task) {
      lastErr = task.error();
    } else if (task->Status == "ERROR") {
      return base::fail("the device failed to collect its logs");
    } else if (task->Status == "SUCCESS") {
      return task;
    } else {
      // The device answered, so an earlier poll error no longer explains a timeout.
      lastErr.reset();
    }
    // Checked after the poll, so a SUCCESS that arrives just past the deadline still counts.
    if (base::Clock::now() > deadline) break;
  }
  if (lastErr) return base::fail(base::Error::wrap("gave up waiting for the device's logs: %w", *lastErr));
  return base::fail(base::errorf("the device did not finish collecting its logs within {}",
                                 base::formatDuration(logsTiming.timeout)));
}

base::Result<void> App::SaveLog(const std::string& text) {
  auto ctx = uiContext();
  if (!ctx) return base::fail(kErrNoUiContext);
  auto path = ctx->saveFileDialog(kLogDialogTitle, kLogDefaultName);
  if (!path) return base::fail(path.error());
  // A cancelled dialog is a success with nothing written.
  if (path->empty()) return {};
  if (auto written = writeFile(*path, text); !written) {
    return base::fail(base::Error::wrap("write log: %w", written.error()));
  }
  return {};
}

}  // namespace fixdesk::app
