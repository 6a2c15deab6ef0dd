// The dialog templates of the client's own windows, and their numbers.
#pragma once

#include "platform/wintypes.h"

constexpr UINT IDD_CONNECT = 135;     // progress while connecting
constexpr UINT IDD_MAINROOM = 144;    // the main window, a child of the session frame
constexpr UINT IDD_LOGIN = 148;       // log-in
constexpr UINT IDD_LOGIN_AGAIN = 149; // the typed password differs from the remembered one
constexpr UINT IDD_IMPLACE = 152;     // the session frame

namespace talvo {
// Registers every template above in the program's table.
void RegisterClientTemplates();
}  // namespace talvo
