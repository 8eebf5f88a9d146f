/*
 * Adapts a netscan::Scanner to the scanner interface that the App works with. Calls go straight to
 * the engine, which the adapter owns and destroys with itself.
 */
#include "app/scanner.h"

namespace fixdesk::app {
namespace {

class netscanScanner final : public scanner {
 public:
  explicit netscanScanner(std::unique_ptr<netscan::Scanner> engine) : engine_(std::move(engine)) {}

  base::Result<device::Device> FindDevice(const base::Context& ctx, const device::Device& want) override {
    return engine_->FindDevice(ctx, want);
  }
  base::Result<device::Device> ProbeAddr(const base::Context& ctx, const std::string& address) override {
    return engine_->ProbeAddr(ctx, address);
  }
  netscan::DeviceStream Scan(const base::Context& ctx) override { return engine_->Scan(ctx); }
  // The base class would drop the recorder and run a plain scan. Handing it to the engine lets the
  // probes be counted.
  netscan::DeviceStream ScanWithReport(const base::Context& ctx,
                                       std::shared_ptr<netscan::ScanRecorder> recorder) override {
    return engine_->Scan(ctx, std::move(recorder));
  }

 private:
  std::unique_ptr<netscan::Scanner> engine_;
};

}  // namespace

// Takes ownership of the engine, which must not be null, since the adapter's methods use it
// unchecked.
std::unique_ptr<scanner> fromNetscan(std::unique_ptr<netscan::Scanner> engine) {
  return std::make_unique<netscanScanner>(std::move(engine));
}

}  // namespace fixdesk::app
