// What the wizard's pages say to the user.
#pragma once

#include "platform/translation.h"

// The Next/Upgrade button.
inline constexpr char kNextText[] = USER_TEXT("VQ7310", "Next >");
inline constexpr char kUpgradeText[] = USER_TEXT("VQ7310", "Upgrade >");

// The adapter page.
inline constexpr char kAdapterEnumerationFailedText[] =
    USER_TEXT("VQ7310", "Error discovering network adapter information.");
inline constexpr char kNoAdapterText[] = USER_TEXT(
    "VQ7310",
    "No network adapter of this computer has an IPv4 address.\nPlease connect this computer to "
    "the network of your VQ7310.");
inline constexpr char kLocalAddressFormat[] = USER_TEXT("VQ7310", "Your computer's IP Address: %s");
inline constexpr char kAdapterPromptText[] = USER_TEXT(
    "VQ7310",
    "Select which network adapter is connected to the same network as your VQ7310 device");

// Page titles and the status line.
inline constexpr char kLocatePageTitle[] = USER_TEXT("VQ7310", "Locate VQ7310 device(s)");
inline constexpr char kConnectingPageTitle[] = USER_TEXT("VQ7310", "Connecting ...");
inline constexpr char kUpgradingPageTitle[] = USER_TEXT("VQ7310", "Upgrading firmware ...");
inline constexpr char kSearchingText[] = USER_TEXT("VQ7310", "Searching network ...");

// The locate page cannot listen for discovery answers.
inline constexpr char kDiscoverySocketFailedText[] = USER_TEXT(
    "VQ7310",
    "ERROR! Failed to open VoIP Discovery socket.\nThis may occur if you have more than one "
    "instance of this application running at the same time.");
