// Commands from the web-link handler: a video room to enter.
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/WebDocReaders.h"

void CMainRoomEx::HandleWebCommand(const char* text, CWnd*) {
  // The text is stored before the checks, so a command that comes while offline or fails to parse
  // still replaces the last one; null leaves an empty string.
  m_strWebCommand = text ? text : "";
  if (text == nullptr || ownUser.status == STATUS_OFFLINE) return;
  WebCommand command;
  if (!ReadWebCommand(text, &command) || command.appType != "IM" || command.roomId == 0) return;
  if (command.commandType == "tenstart") {
    JoinVideoRoom(command.roomId);
  } else if (command.commandType == "bigstart") {
    EnterBigRoom(command.roomId, 2);
  }
}
