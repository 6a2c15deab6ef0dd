// The call log of the test plug-in: every HostAddin call a test plug-in module
// receives is one line here, "<module file> <call> [arguments]", in call
// order, so a test sees which copy of the module was called with what. The
// log also holds what the test asks the plug-ins to do in InitPlugin.
// A shared library: the test program and every loaded copy of the module
// reach the same log. Thread-safe.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace testplugin {

void Record(const std::string& line);
std::vector<std::string> Lines();
void Clear();

// What every test plug-in does in InitPlugin, through the host, in order:
// "register <type>" (slot 25), "menu <caption>" (slot 26 without a picture).
void SetInitActions(std::vector<std::string> actions);
std::vector<std::string> InitActions();

// What the chat-room plug-in answers for a room's message mode (0 at first;
// Clear resets it) and whether it keeps the media packets it is handed (it
// frees them when it is deleted).
void SetMsgMode(unsigned mode);
unsigned MsgMode();
void SetKeepMediaPackets(bool keep);
bool KeepMediaPackets();
// The thread of the latest room audio or video call.
void NoteMediaThread();
std::thread::id MediaThread();

}  // namespace testplugin
