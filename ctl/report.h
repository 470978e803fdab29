// What vq7310ctl writes while devices are upgraded and when they are done, in one of three
// forms: live lines on a terminal, plain lines for a log, or one JSON object per line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ctl/device_runs.h"
#include "discovery/device_record.h"

enum class OutputForm { kLive, kPlain, kJson };

// The MAC address as an administrator writes it: 00:16:E3:0A:0B:0C.
[[nodiscard]] std::string MacText(const unsigned char* mac);
[[nodiscard]] std::string AddressText(std::uint32_t address);
// The version the record's text gives, as the list shows it; empty when it gives none.
[[nodiscard]] std::string VersionShown(const DeviceRecord& record);
// The version of the firmware this program carries.
[[nodiscard]] std::string CarriedVersion();
// "older", "same", "newer", "unknown": the device's version against the carried image's.
[[nodiscard]] const char* VerdictName(VersionStatus status);

// One table of plain columns, each as wide as its widest cell, two spaces apart.
[[nodiscard]] std::string FormatTable(const std::vector<std::vector<std::string>>& rows);

class Report : public JobListener {
 public:
  static std::unique_ptr<Report> Make(OutputForm form, std::FILE* out);
  // The devices of the run, before it starts: the live form draws a line for each.
  virtual void Begin(const std::vector<DeviceJob>& jobs) = 0;
  // The table (or the summary object) once every device has finished.
  virtual void End(const std::vector<DeviceJob>& jobs, int exitCode) = 0;
};
