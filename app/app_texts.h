// What the wizard window says to the user.
#pragma once

// The window.
inline constexpr char kTemplateCaption[] = "Zel Firmware Upgrade Tovian";
inline constexpr char kWindowCaption[] = "Meridel VQ7310 Upgrade Tovian";
inline constexpr char kAboutMenuText[] = "&About Zel Firmware Upgrade Tovian";
inline constexpr int kAboutCommand = 16;
inline constexpr char kMinimizeMenuText[] = "Mi&nimize";
inline constexpr char kCloseMenuText[] = "&Close";

inline constexpr char kAutoSearchOptionText[] = "Automatically search network for VQ7310 devices";
inline constexpr char kManualAddressOptionText[] =
    "Manually specify the IP address of your VQ7310 :";
inline constexpr char kWelcomeText[] =
    "Welcome to the Meridel VQ7310 Firmware Upgrade Tovian\n\nPlease make sure your VQ7310 is "
    "powered on, and is connected\nto the same network as the computer being used to run this "
    "tovian application.";
inline constexpr char kAdapterPromptSetupText[] =
    "Select which network adapter is connected to the same network as the VQ7310";
inline constexpr char kAppVersionFormat[] = "Application Version: %ld.%ld.%ld.%ld";
inline constexpr char kImageVersionFormat[] = "Firmware Version: %s";

// Device list columns.
inline constexpr char kMacColumnTitle[] = "MAC Address";
inline constexpr char kAddressColumnTitle[] = "IP Address";
inline constexpr char kVersionColumnTitle[] = "Version";
inline constexpr int kMacColumnWidth = 140;
inline constexpr int kAddressColumnWidth = 110;
inline constexpr int kVersionColumnWidth = 256;

// Adapter list columns.
inline constexpr char kAdapterAddressColumnTitle[] = "IP Address";
inline constexpr char kAdapterDescriptionColumnTitle[] = "Description";
inline constexpr int kAdapterAddressColumnWidth = 100;
// The description column takes the list's width less this.
inline constexpr int kAdapterDescriptionColumnMargin = 105;

// Help topics.
inline constexpr int kGeneralHelpTopic = 140;
inline constexpr int kColumnHelpTopic = 171;

// What the status pictures of the device list mean, by picture index.
inline constexpr const char* kStatusPictureMeanings[4] = {
    "Unknown version", "Needs the upgrade", "Up to date", "Newer than this program's image"};
