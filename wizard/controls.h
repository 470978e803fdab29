// The main window's controls, by the identifiers of its dialog template.
#pragma once

enum class Control : int {
  SearchButton = 1000,
  NextButton = 1001,
  BackButton = 1002,
  AddressDot1 = 1005,
  ProgressBar = 1007,
  AddressBox1 = 1009,
  AddressBox2 = 1010,
  AddressBox3 = 1011,
  AddressBox4 = 1012,
  DeviceList = 1013,
  HelpButton = 1014,
  AdapterList = 1015,
  AddressDot2 = 1018,
  AddressDot3 = 1019,
  WelcomeText = 1034,
  StatusLine = 1036,
  PageTitle = 1055,
  AdapterPrompt = 1056,
  ImageVersionLine = 1057,
  LocalAddressLine = 1058,
  AutoSearchOption = 1067,
  ManualAddressOption = 1068,
  // Selects every row of the device list whose device needs the upgrade.
  SelectOutdatedButton = 1070,
};

// List row state bits.
inline constexpr unsigned kRowFocused = 0x1;
inline constexpr unsigned kRowSelected = 0x2;
