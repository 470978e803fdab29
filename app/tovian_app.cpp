#include "app/tovian_app.h"

#include <cstdio>
#include <cstdlib>

#include "app/tovian_dlg.h"
#include "platform/message_box.h"

CTovianApp::CTovianApp(int& argc, char** argv) : application_(argc, argv) {}

void CTovianApp::InitInstance() {
  // The socket layer needs no start-up on this system, so there is no failure to report here.
  {
    CTovianDlg window;
    SetMessageBoxOwner(&window);
    window.DoModal();
    // The window has closed: the program ends now. A worker may still be blocked in a call
    // carried over to the window, so no destructor runs that could wait on it.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
}
