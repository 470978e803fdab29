// What the upgrade says to the user: the status line of each step, the failure messages and
// the confirmation questions.
#pragma once

// Status line texts.
inline constexpr char kRebootingToUpgradeModeText[] =
    "Rebooting VQ7310 into firmware upgrade mode ...";
inline constexpr char kCheckingAddressText[] = "Checking for IP address change ...";
inline constexpr char kUploadingText[] = "Uploading new firmware ...";
inline constexpr char kConfirmingText[] = "Confirming upload success ...";
inline constexpr char kRebootingText[] = "Rebooting VQ7310 ...";
inline constexpr char kInstallingText[] = "Installing new firmware ...";
inline constexpr char kUpgradeSucceededText[] = "Firmware upgrade successful!";
inline constexpr char kConnectingStatusText[] = "Connecting ...";

// Failures: the status line, then the message box.
inline constexpr char kUpgradeModeRebootFailedStatus[] =
    "Failed to reboot VQ7310 into firmware upgrade mode!";
inline constexpr char kUpgradeModeRebootFailedMessage[] =
    "Upgrade Failed!\n\nError: Failed to reboot VQ7310 into firmware upgrade mode";
inline constexpr char kNotFoundAfterRebootStatus[] = "Failed to connect to VQ7310 after reboot!";
inline constexpr char kNotFoundAfterRebootMessage[] =
    "Upgrade Failed!\n\nError: Failed to connect to VQ7310 after reboot!";
inline constexpr char kUploadFailedStatus[] = "Firmware file upload failed!";
inline constexpr char kUploadFailedMessage[] =
    "Upgrade Failed!\n\nError: Failed to upload firmware file to VQ7310!";
inline constexpr char kUploadRejectedStatus[] = "Upgrade failed!";
inline constexpr char kUploadRejectedMessage[] =
    "Upgrade Failed!\n\nVQ7310 reports firmware upload failed!";
inline constexpr char kNormalRebootFailedMessage[] =
    "Error: Failed to reboot VQ7310 after upgrade!\n\nPlease manually reboot (power cycle) your "
    "VQ7310, and then press OK to continue.";
inline constexpr char kNotFoundAfterUpgradeStatus[] = "Error connecting to VQ7310 after upgrade!";
inline constexpr char kNotFoundAfterUpgradeMessage[] = "Error connecting to VQ7310 after upgrade";

// The pre-flight.
inline constexpr char kNotAVq7310Text[] = "This device does not appear to be a VQ7310";
inline constexpr char kInvalidAddressText[] = "Invalid IP Address!";
inline constexpr char kUpToDateQuestion[] =
    "The firmware version on your VQ7310 \"%s\" appears to be up to date.\nAre you sure you "
    "wish to continue?";
inline constexpr char kDowngradeQuestion[] =
    "WARNING: This utility contains an older version of firmware than what is detected on your "
    "VQ7310 \"%s\".\nContinuing will result in a firmware downgrade.\nAre you sure you wish to "
    "downgrade your VQ7310 firmware to an older version?";
inline constexpr char kUpgradeQuestion[] = "Are you sure you want to upgrade your VQ7310 \"%s\"?";
inline constexpr char kWorkerStartFailedText[] =
    "Upgrade Failed!\n\nError: The upgrade could not be started. The firmware of the VQ7310 "
    "was not changed.";

// Closing the window while the upgrade runs.
inline constexpr char kCloseDuringUpgradeQuestion[] =
    "An upgrade is in progress. Closing now can leave the VQ7310 unusable. Close anyway?";
