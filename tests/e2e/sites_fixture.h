// The wizard against devices on three networks, one behind each of three adapters of the
// computer: the real window, as in e2e_fixture.h, with a network of its own.
//
// Network, inside the test's own namespace: three veth pairs. The computer's ends vqm0, vqm1
// and vqm2 carry 10.215.0.1/24, 10.216.0.1/24 and 10.217.0.1/24; each other end lives in a
// network namespace of its own (a site), holds that site's device addresses (10.215.0.2 on,
// ...) and an emulator that serves the site's devices from inside it. A site's namespace has
// no name: a file descriptor keeps it, and closing it (with the pair) takes everything away,
// on every path. A multicast query leaves through one adapter and reaches only the devices of
// that adapter's site; their answers come back through the same pair.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace e2e {

inline constexpr int kSiteCount = 3;

// One site: a namespace with the device end of a veth pair, and its emulator.
class Site {
 public:
  explicit Site(int index) : index_(index) {}
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site() { Remove(); }

  int Index() const { return index_; }
  // "vqm0", the computer's adapter to this site.
  std::string Adapter() const { return "vqm" + std::to_string(index_); }
  // "10.215.0.1", the computer's address on that adapter.
  std::string ComputerAddress() const { return Network() + ".1"; }
  // The site's n-th device address (0: "10.215.0.2").
  std::string DeviceAddress(int n) const { return Network() + "." + std::to_string(2 + n); }

  // The namespace and the pair, both ends up, the computer's address on its end.
  [[nodiscard]] bool Make() {
    std::thread([this] {
      if (unshare(CLONE_NEWNET) == 0) {
        namespace_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      }
    }).join();
    if (namespace_ < 0) {
      return false;
    }
    made_ = Run("ip link add " + Adapter() + " type veth peer name " + Peer() + " netns " +
                NamespacePath());
    return made_ && Inside("ip link set lo up && ip link set " + Peer() + " up") &&
           Run("ip addr add " + ComputerAddress() + "/24 dev " + Adapter() + " && ip link set " +
               Adapter() + " up && for i in $(seq 200); do ip -o link show " + Adapter() +
               " | grep -q 'state UP' && exit 0; sleep 0.02; done; exit 1");
  }

  // The devices, each on its address (and the address it moves to) on the site's end, served
  // by the site's emulator, started from inside the namespace: its sockets and threads are
  // the site's.
  [[nodiscard]] bool StartDevices(const std::vector<emu::DeviceScenario>& devices) {
    std::string commands = "true";
    for (const emu::DeviceScenario& device : devices) {
      commands += " && ip addr add " + device.address + "/24 dev " + Peer();
      if (device.addressAfterReset) {
        commands += " && ip addr add " + *device.addressAfterReset + "/24 dev " + Peer();
      }
      if (emulator.AddDevice(device) < 0) {
        return false;
      }
    }
    if (!Inside(commands)) {
      return false;
    }
    int started = -1;
    std::thread([this, &started] {
      if (setns(namespace_, CLONE_NEWNET) == 0) {
        started = emulator.Start();
      }
    }).join();
    return started == 0;
  }

  // The emulator stopped, the pair and the namespace gone.
  void Remove() {
    emulator.Stop();
    if (made_) {
      (void)Run("ip link del " + Adapter() + " 2>/dev/null");
      made_ = false;
    }
    if (namespace_ >= 0) {
      close(namespace_);
      namespace_ = -1;
    }
  }

  emu::Emulator emulator;

 private:
  std::string Network() const { return "10." + std::to_string(215 + index_) + ".0"; }
  std::string Peer() const { return "vqd" + std::to_string(index_); }
  std::string NamespacePath() const {
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(namespace_);
  }
  // A shell command run inside the site's namespace.
  bool Inside(const std::string& commands) const {
    return Run("nsenter --net=" + NamespacePath() + " sh -c '" + commands + "'");
  }

  int index_;
  int namespace_ = -1;
  bool made_ = false;
};

// A device of the model at a site: its MAC names the site (fourth byte) and the device (last).
inline emu::DeviceScenario SiteDevice(const Site& site, int n, const char* banner) {
  emu::DeviceScenario device;
  device.address = site.DeviceAddress(n);
  device.mac = {0x00, 0x16,
                0xE3, static_cast<std::uint8_t>(0x40 + site.Index()),
                0x10, static_cast<std::uint8_t>(n + 1)};
  device.banner = std::string(banner);
  return device;
}

// The window with the three sites instead of the one veth pair of WizardEndToEnd.
class SitesEndToEnd : public WizardEndToEnd {
 protected:
  bool MakeTestNetwork() override {
    for (int i = 0; i < kSiteCount; ++i) {
      sites_.push_back(std::make_unique<Site>(i));
      if (!sites_.back()->Make()) {
        return false;
      }
    }
    return true;
  }

  void TearDown() override {
    WizardEndToEnd::TearDown();
    sites_.clear();
    // The adapters chosen are the window's, kept while the program runs: the next test in
    // this process starts as a program does.
    g_adapters.listed.clear();
    g_adapters.searched = {0};
  }

  Site& SiteAt(int index) { return *sites_[static_cast<std::size_t>(index)]; }

  void StartSite(int index, const std::vector<emu::DeviceScenario>& devices) {
    ASSERT_TRUE(SiteAt(index).StartDevices(devices)) << "site " << index << " cannot start";
  }

  // The adapter list's row of that address, clicked; the window's choice is that adapter.
  void ChooseAdapter(const std::string& address) {
    QTreeWidget* adapters = W<Control::AdapterList>();
    for (int row = 0; row < adapters->topLevelItemCount(); ++row) {
      if (adapters->topLevelItem(row)->text(0).toStdString() == address) {
        QTest::mouseClick(adapters->viewport(), Qt::LeftButton, {},
                          adapters->visualItemRect(adapters->topLevelItem(row)).center());
        return;
      }
    }
    ADD_FAILURE() << "no adapter row of " << address;
  }

  // The MACs of the list's rows, as the list shows them.
  std::vector<std::string> ListedMacs() const {
    std::vector<std::string> macs;
    for (int row = 0; row < Devices()->topLevelItemCount(); ++row) {
      macs.push_back(Devices()->topLevelItem(row)->text(kMacColumn).toStdString());
    }
    std::sort(macs.begin(), macs.end());
    return macs;
  }

  std::vector<std::unique_ptr<Site>> sites_;
};

}  // namespace e2e
