// Registration of the client's URL scheme: links qourl://... start the
// web-link handler Webrunner of the client's current folder, which hands them
// to the running client. The registry store keeps the entries as the system
// always wrote them; on a freedesktop system the same command is also given
// to the desktop as the handler of x-scheme-handler/<scheme>, a .desktop file
// in the user's data folder, made the default handler of the scheme's links
// by xdg-mime where it is installed. Rewritten at every start-up, on any
// thread.
#pragma once

#include <string>

#include "platform/registry/WinReg.h"

// RegisterUrlScheme(HKEY_CLASSES_ROOT, "qourl", "imweb").
bool RegisterUrlSchemes();

// Writes "URL Protocol" (empty) on key `scheme` and the open command on
// `scheme`\Shell\Open\Command: the handler's path in double quotes, the link
// argument "%1" in double quotes, then `extraArgument`; and the desktop
// handler, made the default one by "xdg-mime default" when xdg-mime is on the
// search path. False only when the program's own folder cannot be read.
bool RegisterUrlScheme(HKEY root, const std::string& scheme, const std::string& extraArgument);

// The open command as registered, for a native program folder.
std::string UrlSchemeCommand(const std::string& programFolder, const std::string& extraArgument);

// The user's application folder for .desktop files: $XDG_DATA_HOME/applications,
// else $HOME/.local/share/applications; empty when neither is set.
std::string DesktopApplicationsFolder();

// The .desktop file name of a scheme's handler ("talvo-qourl.desktop").
std::string SchemeHandlerFileName(const std::string& scheme);
