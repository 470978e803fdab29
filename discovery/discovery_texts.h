// What the discovery code writes for the user to read: the device list's cells.
#pragma once

// Six MAC bytes, in order, without separators: 0016E30A0B0C.
inline constexpr char kMacCellFormat[] = "%02X%02X%02X%02X%02X%02X";
// The address bytes from the most significant down: 192.168.1.20.
inline constexpr char kAddressCellFormat[] = "%ld.%ld.%ld.%ld";
// The top three bytes of the device's version number.
inline constexpr char kVersionCellFormat[] = "Firmware version %d.%d.%d";
