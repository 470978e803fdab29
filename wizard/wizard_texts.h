// What the wizard's pages say to the user.
#pragma once

// The Next/Upgrade button.
inline constexpr char kNextText[] = "Next >";
inline constexpr char kUpgradeText[] = "Upgrade >";

// The adapter page.
inline constexpr char kAdapterEnumerationFailedText[] =
    "Error discovering network adapter information.";
inline constexpr char kNoAdapterText[] =
    "No network adapter of this computer has an IPv4 address.\nPlease connect this computer to "
    "the network of your VQ7310.";
inline constexpr char kLocalAddressFormat[] = "Your computer's IP Address: %s";
inline constexpr char kAdapterPromptText[] =
    "Select which network adapter is connected to the same network as your VQ7310 device";

// Page titles and the status line.
inline constexpr char kLocatePageTitle[] = "Locate VQ7310 device(s)";
inline constexpr char kConnectingPageTitle[] = "Connecting ...";
inline constexpr char kUpgradingPageTitle[] = "Upgrading firmware ...";
inline constexpr char kSearchingText[] = "Searching network ...";

// The locate page cannot listen for discovery answers.
inline constexpr char kDiscoverySocketFailedText[] =
    "ERROR! Failed to open VoIP Discovery socket.\nThis may occur if you have more than one "
    "instance of this application running at the same time.";
