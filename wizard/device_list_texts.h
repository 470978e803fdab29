// What the device list shows in its cells.
#pragma once

#include "platform/translation.h"

// The device's version, its parts as the device wrote them: "Firmware version 0.3.19".
inline constexpr char kVersionCellFormat[] = USER_TEXT("VQ7310", "Firmware version %s");
// A device whose version could not be read.
inline constexpr char kUnknownVersionCell[] = USER_TEXT("VQ7310", "Firmware version unknown");
// A row whose MAC address also answered from another address; %s: that address, then the
// version ("0.3.18", or kUnknownVersionWord). The address comes first, so a narrow column cuts
// the version rather than the mark.
inline constexpr char kSameMacCellFormat[] = USER_TEXT("VQ7310", "MAC also at %s; firmware %s");
inline constexpr char kUnknownVersionWord[] = USER_TEXT("VQ7310", "unknown");
// A device that answered the search but whose status page could not be read.
inline constexpr char kPageNotReadCell[] = USER_TEXT("VQ7310", "Status page could not be read");
// A row whose page could not be read and whose MAC address also answered from another address;
// %s: that address.
inline constexpr char kSameMacPageNotReadCellFormat[] =
    USER_TEXT("VQ7310", "MAC also at %s; status page could not be read");
