/*
 * Performs one plain HTTP GET that a context can cancel. The request runs on a libcurl multi
 * handle, so the loop can alternate between transferring, checking the context and sleeping in a
 * poll that cancellation interrupts. The body gathers in a size-limited sink. Once the loop ends,
 * a context error takes precedence over an oversized body, and that over a transport error.
 */
#include "http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/subscription.h"

namespace fixdesk::http {

const base::Error ErrDeviceUnreachable("device unreachable");
// Built from ErrDeviceUnreachable, so it must stay below it: globals in one file are initialised
// from top to bottom.
const base::Error ErrConnectionRefused = base::Error::wrap("%w: connection refused", ErrDeviceUnreachable);

namespace {

using base::Clock;

void ensureCurlInit() {
  // curl_global_init is not thread-safe on its own; a function-local static runs it once.
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// Detaches the easy handle before either is freed, as libcurl requires.
class Attached {
 public:
  Attached(CURLM* m, CURL* e) : m_(m), e_(e) { curl_multi_add_handle(m_, e_); }
  ~Attached() { curl_multi_remove_handle(m_, e_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  CURLM* m_;
  CURL* e_;
};

struct Sink {
  std::string body;
  std::size_t limit;
  bool overflow = false;
};

// Returning less than was offered makes libcurl abort the transfer. With a limit of 10 and 8 bytes
// held, a chunk of 2 still fits, while one of 3 is refused whole and sets the flag.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

}  // namespace

base::Result<Response> Client::get(const base::Context& ctx, const std::string& url) const {
  ensureCurlInit();
  if (auto err = ctx.err()) return base::fail(*err);

  Easy easy(curl_easy_init());
  Multi multi(curl_multi_init());
  if (!easy || !multi) return base::fail("cannot create http request");

  Sink sink{.body = {}, .limit = maxBody};
  CURL* e = easy.get();
  // libcurl takes 0 as no time limit, so a timeout below one millisecond, which the cast truncates
  // to 0, is raised to 1.
  const long timeoutMs = std::max<long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Devices are reached directly; a proxy from the environment would send probes elsewhere.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  // A redirect is returned to the caller as an ordinary response with its 3xx status.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);

  // Declared after both handles and so destroyed before them, on the early returns as well.
  Attached attached(multi.get(), e);
  // Cancellation wakes the poll below instead of waiting for libcurl's next timer.
  base::Subscription wake = ctx.onCancel([m = multi.get()] { curl_multi_wakeup(m); });

  const auto deadline = ctx.deadline();
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      return base::fail(base::Error::wrap("%w: http request failed", ErrDeviceUnreachable));
    }
    int queued = 0;
    bool finished = false;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (auto err = ctx.err()) return base::fail(*err);
    int waitMs = 1000;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      // The cast drops fractions, so 1 is added: with 0.4 ms left the poll waits 1 ms instead of
      // spinning at 0. With 2500 ms left the wait is capped at 1000.
      waitMs = static_cast<int>(std::clamp<long long>(left + 1, 0, waitMs));
    }
    curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
  }
  // The callback holds a raw pointer to the multi handle, so it is dropped before that handle goes
  // away.
  wake.reset();
  if (auto err = ctx.err()) return base::fail(*err);
  // Tested before the transfer result, because the refused write also shows up there as an error
  // and would hide the real reason.
  if (sink.overflow) return base::fail("response body too large");
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) {
    // A status already received means the device answered and the body was cut off.
    const std::string why = curl_easy_strerror(result);
    long osErrno = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
    // The message stays libcurl's; the refusal is only carried for callers that ask.
    if (result == CURLE_COULDNT_CONNECT && osErrno == ECONNREFUSED)
      return base::fail(base::Error::wrap("device unreachable: " + why, ErrConnectionRefused));
    return base::fail(
        base::Error::wrap(status > 0 ? "%w: reading response: " + why : "%w: " + why, ErrDeviceUnreachable));
  }
  // Any HTTP status counts as success here, so a 404 reaches the caller as a response and not as
  // an error.
  return Response{.status = status, .body = std::move(sink.body)};
}

}  // namespace fixdesk::http
