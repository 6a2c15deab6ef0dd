/*
 * Turns commands for the IM client into small XML texts and sends them to its window, and reads
 * the client's texts back into the public fields. The named senders go through Send, which builds
 * the text with BuildXml and passes it to SendToClient. The target window is checked again at
 * sending time, since the client can close while the lobby runs. Incoming text goes through
 * ParseXml alone, and the fields keep its result until the next call.
 */
#include "game/lobby/ImMessage.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/tavolex/Markup.h"
#include "platform/ui/WinConst.h"

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\"?>\r\n";

std::string Decimal(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

}  // namespace

std::string CImMessage::BuildXml(int command, int from, int destination, const char* parameter) {
  CMarkup xml;
  xml.AddElem("MSG");
  xml.SetAttrib("ver", "1");
  xml.AddChildElem("CMD", Decimal(command).c_str());
  // User numbers above 2147483647 come out negative, as the client reads them.
  xml.AddChildElem("FROMUIN", Decimal(from).c_str());
  xml.AddChildElem("DESTUIN", Decimal(destination).c_str());
  xml.AddChildElem("PARAM1", parameter ? parameter : "");
  return kDeclaration + xml.GetDoc();
}

BOOL CImMessage::HasClient() const { return m_hTarget && ::IsWindow(m_hTarget) ? TRUE : FALSE; }

BOOL CImMessage::SendToClient(const char* text) {
  if (!text || !HasClient()) return FALSE;
  const size_t length = std::strlen(text);
  // COPYDATASTRUCT takes a non-const pointer, so the text is copied together with its closing
  // zero: "abc" goes out as 4 bytes.
  std::vector<char> bytes(text, text + length + 1);
  COPYDATASTRUCT cds;
  cds.dwData = length + 1;
  cds.cbData = static_cast<DWORD>(length + 1);
  cds.lpData = bytes.data();
  ::SendMessage(m_hTarget, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  return TRUE;
}

BOOL CImMessage::Send(int command, int from, int destination, const char* parameter) {
  const std::string text = BuildXml(command, from, destination, parameter);
  return SendToClient(text.c_str());
}

BOOL CImMessage::SendLoginOk(HWND lobbyWindow) {
  if (!HasClient()) return FALSE;
  // The kit's handles are 64 bits wide; the client reads all of them.
  char handle[24];
  std::snprintf(handle, sizeof handle, "%" PRIu64,
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lobbyWindow)));
  return Send(IMMSG_LOGIN_OK, 0, 0, handle);
}

BOOL CImMessage::SendInvite(int from, int destination) {
  if (!HasClient()) return FALSE;
  return Send(IMMSG_INVITE, from, destination, "");
}

BOOL CImMessage::SendAddFriend(int destination) {
  if (!HasClient()) return FALSE;
  return Send(IMMSG_ADD_FRIEND, 0, destination, "");
}

BOOL CImMessage::SendOpenChat(int destination) {
  if (!HasClient()) return FALSE;
  return Send(IMMSG_OPEN_CHAT, 0, destination, "");
}

BOOL CImMessage::ParseXml(const char* text) {
  if (!text) return FALSE;
  // Cleared before parsing, so a text that is not XML returns TRUE with command 0 and nothing left
  // over from the previous message.
  m_nCommand = 0;
  m_nFrom = 0;
  m_nDestination = 0;
  m_param.clear();
  CMarkup xml;
  if (!xml.SetDoc(text)) return TRUE;
  while (xml.FindElem("MSG")) {
    auto child = [&xml](const char* name) {
      // Searching from the first child again lets the children come in any order; a missing one
      // gives an empty text, which atoi turns into 0.
      xml.ResetChildPos();
      return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
    };
    m_nCommand = std::atoi(child("CMD").c_str());
    m_nFrom = std::atoi(child("FROMUIN").c_str());
    m_nDestination = std::atoi(child("DESTUIN").c_str());
    m_param = child("PARAM1");
  }
  return TRUE;
}
