// What the wizard's windows say to the user, and where their pictures and help texts lie in
// the program's resources. The pages' own texts are in wizard/wizard_texts.h.
#pragma once

#include "platform/translation.h"

// Resources.
// The program's icon, 256 pixels, and the same drawn for 48 pixels.
inline constexpr char kIconPath[] = ":/pictures/icon.png";
inline constexpr char kIconSmallPath[] = ":/pictures/icon-48.png";
// The four status pictures of the device list, by picture index, at 16 x 15 pixels and at
// 32 x 30 for a screen of twice the density.
inline constexpr int kStatusPictureCount = 4;
inline constexpr char kStatusPicturePathFormat[] = ":/pictures/status%d.png";
inline constexpr char kStatusPictureDoublePathFormat[] = ":/pictures/status%d@2x.png";
inline constexpr char kGeneralHelpPath[] = ":/help/help140.html";
inline constexpr char kColumnHelpPath[] = ":/help/help171.html";

// The program's name as the desktop shows it: the Name= of the desktop entry
// (resources/vq7310-upgrade.desktop, its translation the entry's Name[<language>]), and the
// title of every message box.
inline constexpr char kProgramDisplayName[] = USER_TEXT("VQ7310", "VQ7310 Firmware Upgrade");

// The main window.
inline constexpr char kTemplateCaption[] = USER_TEXT("VQ7310", "Zel Firmware Upgrade Tovian");
inline constexpr char kWindowCaption[] = USER_TEXT("VQ7310", "Meridel VQ7310 Upgrade Tovian");
inline constexpr char kAboutMenuText[] = USER_TEXT("VQ7310", "&About Zel Firmware Upgrade Tovian");
inline constexpr int kAboutCommand = 16;
inline constexpr char kMinimizeMenuText[] = USER_TEXT("VQ7310", "Mi&nimize");
inline constexpr char kCloseMenuText[] = USER_TEXT("VQ7310", "&Close");

inline constexpr char kAutoSearchOptionText[] =
    USER_TEXT("VQ7310", "Automatically search network for VQ7310 devices");
inline constexpr char kManualAddressOptionText[] =
    USER_TEXT("VQ7310", "Manually specify the IP address of your VQ7310 :");
inline constexpr char kWelcomeText[] = USER_TEXT(
    "VQ7310",
    "Welcome to the Meridel VQ7310 Firmware Upgrade Tovian\n\nPlease make sure your VQ7310 is "
    "powered on, and is connected\nto the same network as the computer being used to run this "
    "tovian application.");
inline constexpr char kAdapterPromptSetupText[] = USER_TEXT(
    "VQ7310", "Select which network adapter is connected to the same network as the VQ7310");
inline constexpr char kAppVersionFormat[] =
    USER_TEXT("VQ7310", "Application Version: %ld.%ld.%ld.%ld");
inline constexpr char kImageVersionFormat[] = USER_TEXT("VQ7310", "Firmware Version: %s");

// Device list columns, widths in pixels of the design font; the last column takes the rest.
inline constexpr char kMacColumnTitle[] = USER_TEXT("VQ7310", "MAC Address");
inline constexpr char kAddressColumnTitle[] = USER_TEXT("VQ7310", "IP Address");
inline constexpr char kVersionColumnTitle[] = USER_TEXT("VQ7310", "Version");
inline constexpr int kMacColumnWidth = 105;
inline constexpr int kAddressColumnWidth = 95;
// Where the device was heard: "eth0 (10.0.0.2)".
inline constexpr char kAdapterColumnTitle[] = USER_TEXT("VQ7310", "Adapter");
inline constexpr int kVersionColumnWidth = 186;
// While several devices are upgraded, each row's run: its step and progress, then its end.
inline constexpr char kStatusColumnTitle[] = USER_TEXT("VQ7310", "Status");
// What a screen reader would call a column of the list that is not in use.
inline constexpr char kUnusedColumnName[] = USER_TEXT("VQ7310", "Not in use");
// Wide enough for "Uploading new firmware ... 100 %".
inline constexpr int kStatusColumnWidth = 200;

// Adapter list columns, the first one's width in pixels of the design font; the last column
// takes the rest.
inline constexpr char kAdapterAddressColumnTitle[] = USER_TEXT("VQ7310", "IP Address");
inline constexpr char kAdapterDescriptionColumnTitle[] = USER_TEXT("VQ7310", "Description");
inline constexpr int kAdapterAddressColumnWidth = 100;

// What the status pictures of the device list mean, by picture index.
inline constexpr const char* kStatusPictureMeanings[kStatusPictureCount] = {
    USER_TEXT("VQ7310", "Unknown version"), USER_TEXT("VQ7310", "Needs the upgrade"),
    USER_TEXT("VQ7310", "Up to date"), USER_TEXT("VQ7310", "Newer than this program's image")};

// The help window and its topics.
inline constexpr int kGeneralHelpTopic = 140;
inline constexpr int kColumnHelpTopic = 171;
inline constexpr char kHelpCaption[] = USER_TEXT("VQ7310", "Zel Firmware Upgrade Tovian Help");
inline constexpr char kHelpTextAccessibleName[] = USER_TEXT("VQ7310", "Help text");
// What a failed load says; the window then stays open and empty.
inline constexpr char kHelpFindFailedText[] =
    USER_TEXT("VQ7310", "Error loading help resource! FindResource() failed");
inline constexpr char kHelpSizeInvalidText[] = USER_TEXT("VQ7310", "Invalid help filesize!");
inline constexpr char kHelpLoadFailedText[] =
    USER_TEXT("VQ7310", "Error loading help resource! LoadResource() failed");
inline constexpr char kHelpLockFailedText[] =
    USER_TEXT("VQ7310", "Error locking help resource! LockResource() failed");

// The placeholders of the help texts and what replaces them, in the order they are replaced.
// Letter case counts: "$$hardware$$" stays as written.
struct HelpPlaceholder {
  const char* placeholder;
  const char* replacement;
};
inline constexpr HelpPlaceholder kHelpPlaceholders[] = {
    {"$$HARDWARE$$", "VQ7310"},
    {"$$APPLICATION$$", "Meridel "},  // the texts write "$$APPLICATION$$$$HARDWARE$$"
    {"$$MACPREFIXES$$", USER_TEXT("VQ7310", "0016E3 or 0011F5 or 009096 or 001B9E")},
    {"$$MACPREFIX$$", "0016E3"},
};

// The About box.
inline constexpr char kAboutCaption[] = USER_TEXT("VQ7310", "Zel Firmware Upgrade Tovian");
inline constexpr char kAboutTitleText[] =
    USER_TEXT("VQ7310", "Meridel VQ7310 Firmware Upgrade Tovian");
inline constexpr char kAboutFirmwareVersionFormat[] =
    USER_TEXT("VQ7310", "Firmware Version: %s for VQ7310");
inline constexpr char kAboutNoticeText[] = USER_TEXT("VQ7310", "Provided without warranty.");
inline constexpr char kAboutOkText[] = USER_TEXT("VQ7310", "OK");
// What the lines hold before the box first shows.
inline constexpr char kAboutTitleTemplateText[] = USER_TEXT("VQ7310", "Firmware Upgrade Tovian");
inline constexpr char kAboutAppVersionTemplateText[] = USER_TEXT("VQ7310", "Application Version:");
inline constexpr char kAboutFirmwareVersionTemplateText[] =
    USER_TEXT("VQ7310", "Firmware Version:");

// The command line, each filled with the program's name (the version also with its four parts).
inline constexpr char kUsageFormat[] = USER_TEXT(
    "VQ7310",
    "Usage: %s [--help | --version]\n"
    "\n"
    "A desktop wizard that finds a Meridel VQ7310 VoIP device on the local network and\n"
    "upgrades its firmware to the one image the program carries. It opens a window and takes\n"
    "no arguments; besides these two options it takes those every Qt program takes, such as\n"
    "-platform NAME, -style NAME and -reverse.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the program's version and that of the firmware it carries, and exit\n"
    "\n"
    "Ports: UDP 4444 out (the device search, to 224.0.1.149), UDP 5200 in (the devices'\n"
    "answers), TCP 80 out (the device's web pages).\n");
inline constexpr char kVersionFormat[] = "%s %u.%u.%u.%u\n";
inline constexpr char kVersionUnknownFormat[] = USER_TEXT("VQ7310", "%s (version unknown)\n");
// Said before the usage after a bad command line; filled with the program's name and the
// argument at fault.
inline constexpr char kUnknownOptionFormat[] = USER_TEXT("VQ7310", "%s: unknown option %s\n");
inline constexpr char kUnexpectedArgumentFormat[] =
    USER_TEXT("VQ7310", "%s: unexpected argument %s\n");
inline constexpr char kMissingValueFormat[] = USER_TEXT("VQ7310", "%s: option %s needs a value\n");
inline constexpr char kTwoRequestsFormat[] =
    USER_TEXT("VQ7310", "%s: %s cannot be given with another --help or --version\n");

// Started where no display can be opened; filled with the program's name.
inline constexpr char kNoDisplayFormat[] =
    USER_TEXT("VQ7310", "%s: this program needs a graphical display, and none could be opened.\n");
// The same in a Wayland session with no X display (WAYLAND_DISPLAY set, DISPLAY not): Qt's
// Wayland platform plugin is not installed, or it is and the session could not be opened.
inline constexpr char kWaylandSupportMissingFormat[] = USER_TEXT(
    "VQ7310",
    "%s: a Wayland session was found, but Qt's Wayland support is missing. Install the package "
    "qt6-wayland, or run this program under Xwayland with DISPLAY set.\n");
inline constexpr char kWaylandNotOpenedFormat[] = USER_TEXT(
    "VQ7310",
    "%s: a Wayland session was found, but it could not be opened. Check that its compositor "
    "runs and that WAYLAND_DISPLAY names it, or run this program under Xwayland with DISPLAY "
    "set.\n");

// The password prompt.
inline constexpr char kPasswordCaption[] = USER_TEXT("VQ7310", "Enter Password");
inline constexpr char kOkButtonText[] = USER_TEXT("VQ7310", "OK");
inline constexpr char kCancelButtonText[] = USER_TEXT("VQ7310", "Cancel");
inline constexpr char kPasswordProtectedText[] =
    USER_TEXT("VQ7310", "This device is password protected.");
inline constexpr char kPasswordRequestText[] =
    USER_TEXT("VQ7310", "Please enter the correct password to access the device");
inline constexpr char kPasswordFieldName[] = USER_TEXT("VQ7310", "Password");
