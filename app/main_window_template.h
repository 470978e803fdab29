// The main window's template: every control with its class, position and size in dialog
// units, style and first text, in the template's order. The tab order is not the template's: it
// follows the controls' places on the page shown (CTovianDlg). The window's size is in dialog
// units too; the window converts them through its font.
#pragma once

#include "platform/translation.h"
#include "wizard/controls.h"

enum class ControlKind {
  kPushButton,
  kRadioButton,  // automatic: a click checks it and clears the other one
  kEdit,         // digits only, with a border
  kProgressBar,  // range 0 to 100
  kListView,     // report style, single selection, selection always shown
  kStatic,       // fixed text, takes no mouse input
  kLabel,        // CLabel: a text with a font and colours of its own
};

enum class TextAlign { kLeft, kCentre };

struct TemplateControl {
  Control id;
  const char* name;  // the control's object name
  ControlKind kind;
  int x, y, width, height;
  TextAlign align;
  bool tabStop;
  const char* text;
};

inline constexpr int kTemplateWidthDu = 357;
inline constexpr int kTemplateHeightDu = 226;
// Below the help button, the window's bottom edge after the re-arrangement, in pixels.
inline constexpr int kBottomMarginPx = 10;

inline constexpr TemplateControl kMainWindowTemplate[] = {
    {Control::SearchButton, "SearchButton", ControlKind::kPushButton, 247, 19, 99, 15,
     TextAlign::kCentre, true, USER_TEXT("VQ7310", "Start Search")},
    {Control::NextButton, "NextButton", ControlKind::kPushButton, 247, 109, 48, 15,
     TextAlign::kCentre, true, USER_TEXT("VQ7310", "Upgrade >")},
    {Control::AddressBox1, "AddressBox1", ControlKind::kEdit, 247, 36, 18, 12, TextAlign::kLeft,
     true, ""},
    {Control::AddressBox2, "AddressBox2", ControlKind::kEdit, 274, 36, 18, 12, TextAlign::kLeft,
     true, ""},
    {Control::AddressBox3, "AddressBox3", ControlKind::kEdit, 301, 36, 18, 12, TextAlign::kLeft,
     true, ""},
    {Control::AddressBox4, "AddressBox4", ControlKind::kEdit, 328, 36, 18, 12, TextAlign::kLeft,
     true, ""},
    {Control::ProgressBar, "ProgressBar", ControlKind::kProgressBar, 54, 70, 249, 10,
     TextAlign::kLeft, false, ""},
    {Control::DeviceList, "DeviceList", ControlKind::kListView, 8, 52, 340, 56, TextAlign::kLeft,
     true, ""},
    // Between Back and Next; Next grows to the left when its text needs the room.
    {Control::SelectOutdatedButton, "SelectOutdatedButton", ControlKind::kPushButton, 60, 109, 120,
     15, TextAlign::kCentre, true, USER_TEXT("VQ7310", "Select &all that need the upgrade")},
    {Control::HelpButton, "HelpButton", ControlKind::kPushButton, 298, 109, 50, 15,
     TextAlign::kCentre, true, USER_TEXT("VQ7310", "Help")},
    {Control::WelcomeText, "WelcomeText", ControlKind::kLabel, 1, 128, 355, 35, TextAlign::kCentre,
     false,
     USER_TEXT(
         "VQ7310",
         "Welcome to the Zel HARDWARE Firmware Upgrade Tovian\n\nPlease make sure your HARDWARE "
         "device is powered on, and is connected\nto the same network as the computer being used "
         "to run this tovian application.")},
    {Control::StatusLine, "StatusLine", ControlKind::kLabel, 21, 59, 315, 8, TextAlign::kCentre,
     false, USER_TEXT("VQ7310", "Searching network ...")},
    {Control::BackButton, "BackButton", ControlKind::kPushButton, 8, 109, 47, 15,
     TextAlign::kCentre, true, USER_TEXT("VQ7310", "< Back")},
    {Control::PageTitle, "PageTitle", ControlKind::kLabel, 8, 6, 335, 8, TextAlign::kLeft, false,
     USER_TEXT("VQ7310", "Locate Zel hardware")},
    {Control::AutoSearchOption, "AutoSearchOption", ControlKind::kRadioButton, 20, 22, 225, 10,
     TextAlign::kLeft, true, USER_TEXT("VQ7310", "Automatically search network for device")},
    {Control::ManualAddressOption, "ManualAddressOption", ControlKind::kRadioButton, 20, 37, 215,
     10, TextAlign::kLeft, true, USER_TEXT("VQ7310", "Manually specify IP address of device :")},
    {Control::AddressDot1, "AddressDot1", ControlKind::kStatic, 266, 40, 8, 8, TextAlign::kLeft,
     false, "."},
    {Control::AddressDot2, "AddressDot2", ControlKind::kStatic, 293, 40, 8, 8, TextAlign::kLeft,
     false, "."},
    {Control::AddressDot3, "AddressDot3", ControlKind::kStatic, 320, 40, 8, 8, TextAlign::kLeft,
     false, "."},
    {Control::AdapterList, "AdapterList", ControlKind::kListView, 8, 184, 340, 42, TextAlign::kLeft,
     true, ""},
    {Control::AdapterPrompt, "AdapterPrompt", ControlKind::kStatic, 8, 175, 337, 10,
     TextAlign::kLeft, false,
     USER_TEXT("VQ7310",
               "Select which network adapter is connected to the same network as the Zel device")},
    {Control::ImageVersionLine, "ImageVersionLine", ControlKind::kStatic, 10, 112, 203, 8,
     TextAlign::kLeft, false, USER_TEXT("VQ7310", "Password :")},
    {Control::LocalAddressLine, "LocalAddressLine", ControlKind::kLabel, 97, 188, 163, 10,
     TextAlign::kCentre, false, ""},
};

inline constexpr int kMainWindowControlCount =
    static_cast<int>(sizeof kMainWindowTemplate / sizeof kMainWindowTemplate[0]);

// The template entry of a control; null for none.
inline const TemplateControl* FindTemplateControl(Control id) {
  for (const TemplateControl& item : kMainWindowTemplate) {
    if (item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

// The kind of a control of the template, known while compiling.
constexpr ControlKind ControlKindOf(Control id) {
  for (const TemplateControl& item : kMainWindowTemplate) {
    if (item.id == id) {
      return item.kind;
    }
  }
  throw "not a control of the main window's template";  // stops the compilation
}
