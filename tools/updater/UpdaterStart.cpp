/*
 * Splits the updater's command line and works out the addresses it uses. The client path that
 * comes out of the split is what the folder and program checks take; they look only at its text
 * and never at the disk. Both address functions build on the same web host, which the update
 * address needs only when no base is configured.
 */
#include "tools/updater/UpdaterStart.h"

#include <strings.h>

#include "client/core/WebHost.h"
#include "platform/sys/PrivateProfile.h"

namespace {

// The program file the system's name for the client stands for.
std::string ClientProgramName() {
  const std::string exe = "Talvo.exe";
  // Dropping 4 of the 9 characters leaves "Talvo", so "/opt/Talvo" passes ClientPathNamesProgram()
  // without an extension.
  return exe.substr(0, exe.size() - 4);
}

}  // namespace

UpdaterCommand ParseUpdaterCommand(const std::string& commandLine) {
  UpdaterCommand command;
  // "/a/Talvo,hide" has its comma at 8: path "/a/Talvo", mode "hide".
  const size_t comma = commandLine.find(',');
  if (comma == std::string::npos || comma == 0) {
    command.clientPath = commandLine;
    command.mode = commandLine;
  } else {
    command.clientPath = commandLine.substr(0, comma);
    command.mode = commandLine.substr(comma + 1);
  }
  command.visible = command.mode != "hide";
  return command;
}

std::string InstallFolderOf(const std::string& clientPath) {
  const size_t last = clientPath.find_last_of("/\\");
  return last == std::string::npos ? std::string() : clientPath.substr(0, last + 1);
}

bool HasFolderPart(const std::string& clientPath) {
  return clientPath.size() > 1 && clientPath.find_first_of("/\\", 1) != std::string::npos;
}

bool ClientPathNamesProgram(const std::string& clientPath) {
  if (clientPath.size() > 1 && clientPath.find(".exe", 1) != std::string::npos) return true;
  const size_t last = clientPath.find_last_of("/\\");
  const std::string name = last == std::string::npos ? clientPath : clientPath.substr(last + 1);
  return name == ClientProgramName();
}

std::string UpdateBaseAddress() {
  char base[1024] = {0};
  GetPrivateProfileString("Update", "Base", "", base, sizeof base, "\\config\\sys.cfg");
  std::string address = base[0] != 0 ? std::string(base) : "http://" + ServiceWebHost() + "/update";
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

std::string ProductSiteAddress() { return "http://" + ServiceWebHost() + "/"; }
