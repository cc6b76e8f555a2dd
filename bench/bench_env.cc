/*
 * Sets up process-wide state for one benchmark and undoes it on destruction. The constructor
 * resets the shared singletons and settings, enters the scratch directory, installs the
 * configuration and handlers, and creates the reader last. Two environments alive at once would
 * disturb each other.
 */
#include "bench/bench_env.h"

#include <unistd.h>

#include <fstream>

#include "host/hardware.h"
#include "host/host_settings.h"
#include "sim/sim.h"

namespace bench {

BenchEnvironment::BenchEnvironment() : boxes_(std::make_shared<std::atomic<long>>(0)) {
  sdtsim::Simulator::Instance().Reset();
  HostSettings::ResetAll();
  CHardwareMgr::Instance()->clearUsedPorts();

  char current[4096];
  previousDir_ = getcwd(current, sizeof current) ? current : "";
  // An empty previousDir_ tells the destructor that there is no directory to return to.
  if (chdir(scratch_.path().c_str()) != 0) previousDir_.clear();

  const std::string configPath = scratch_.path() + "/sdt.ini";
  std::ofstream(configPath, std::ios::binary | std::ios::trunc)
      << "[common]\ntry-find-card-delay=0\nread-delay=0\n";
  HostSettings::SetDevConfigFile("sdt", configPath);

  // The handler captures this copy, not the object, so the counter lives as long as the handler.
  std::shared_ptr<std::atomic<long>> boxes = boxes_;
  HostSettings::SetMessageBoxHandler([boxes](const MessageBoxCall& call) {
    boxes->fetch_add(1, std::memory_order_relaxed);
    return call.form == MessageBoxCall::kQuestion ? 6 : 1;
  });
  HostSettings::SetTraceSink([](int, const std::string&) {});
  HostSettings::SetLogSink([](const LogRecord&) {});

  reader_ = std::make_unique<TestableReader>();
  reader_->setDeviceDir("sdt");
}

BenchEnvironment::~BenchEnvironment() {
  reader_->terminate_impl();  // harmless on a reader that is not initialised
  reader_.reset();
  HostSettings::ResetAll();
  CHardwareMgr::Instance()->clearUsedPorts();
  // Leaves the scratch directory before the scratch_ member is destroyed.
  if (!previousDir_.empty()) (void)chdir(previousDir_.c_str());
}

}  // namespace bench
