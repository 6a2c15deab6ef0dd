// What the updater takes from its command line and its configuration: the
// client's path and the mode, the install folder, the update server's base
// address and the product's web-site address, and the rule for restarting
// the client. Pure functions of their inputs (the configuration ones read
// "\config\sys.cfg"); any thread.
#pragma once

#include <string>

struct UpdaterCommand {
  std::string clientPath;  // the client program's full path, as the client gave it
  std::string mode;
  bool visible = true;     // anything but "hide" (compared exactly) is visible
};

// Splits the whole command-line text at its first comma: the client path
// before it, the mode after it. Without a comma (or with the comma first) the
// whole text serves as both.
UpdaterCommand ParseUpdaterCommand(const std::string& commandLine);

// The client path up to and including its last separator ('/' or '\': the
// client gives a native path); "" when it has none.
std::string InstallFolderOf(const std::string& clientPath);

// The start-up check: a separator after the first character.
bool HasFolderPart(const std::string& clientPath);

// The client path names a program the updater may start again: ".exe" after
// its first character, or a file name that is the client's program
// ("Talvo.exe" as the platform names it).
bool ClientPathNamesProgram(const std::string& clientPath);

// "Base" of "[Update]" in "\config\sys.cfg", else "http://<web host>/update";
// never with a trailing slash.
std::string UpdateBaseAddress();

// The product's web-site address shown on the finish page: "http://<web host>/".
std::string ProductSiteAddress();
