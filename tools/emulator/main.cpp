// vq7310-emulator: plays one or more VQ7310 devices until SIGINT or SIGTERM.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/emulator/emulator.h"
#include "tools/emulator/options.h"

// Exit codes: 2 for a bad command line, 1 when the emulator cannot start, 0 after the help text or
// a stop by signal.
int main(int argc, char** argv) {
  vq7310emu::Options options;
  std::string error;
  if (!vq7310emu::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::cerr << "vq7310-emulator: " << error << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << vq7310emu::UsageText();
    return 0;
  }
  // Block the signals before any thread starts, so that only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit the mask of the thread that creates them, which is why this must come
  // before Start.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vq7310emu::Emulator emulator;
  emulator.SetLog([](const std::string& line) { std::cout << line << std::endl; });
  for (const vq7310emu::DeviceScenario& d : options.devices) (void)emulator.AddDevice(d);
  if (emulator.Start() != 0) {
    std::cerr << "vq7310-emulator: cannot bind the devices' ports (is every address on this "
                 "machine, are TCP 80 and UDP 4444 free, and may this many files be open?)\n";
    return 1;
  }
  // One index serves both lists, because the option parser adds and removes devices and roles in
  // pairs.
  for (std::size_t i = 0; i < options.devices.size(); ++i) {
    const vq7310emu::DeviceScenario& d = options.devices[i];
    std::cout << "device " << i + 1 << ": " << d.address << " MAC " << vq7310emu::FormatMac(d.mac)
              << " model " << d.model << " banner "
              << (d.banner ? "\"" + *d.banner + "\"" : std::string("none"))
              << (d.password.empty() ? ", no password" : ", password \"" + d.password + "\"")
              << (d.dynamicAddress ? ", dynamic address" : "")
              << (options.roles[i].empty() ? "" : " (" + options.roles[i] + ")") << std::endl;
  }
  int received = 0;
  // A blocked signal stays pending, so one that arrives during startup ends the wait at once. Stop
  // then runs as ordinary code on this thread, not inside a signal handler.
  sigwait(&signals, &received);
  std::cout << "stopping" << std::endl;
  emulator.Stop();
  return 0;
}
