/*
 * Carries a link from the command line to the running client. RunWebLink drives the steps in
 * order: the query is cut out of the link, split into pairs, reduced to four known fields, written
 * as XML and sent to a client window. Only when no such window exists does it ask the user, and
 * then it opens either the installed program or the product's site. Nothing is kept between calls;
 * windows and registry are looked up at the moment they are needed.
 */
#include "tools/weblink/WebLink.h"

#include <cstdio>

#include "client/core/WebHost.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowIpc.h"
#include "platform/xml/Markup.h"

namespace {

constexpr size_t kSchemePrefix = 8;  // "qourl" and "://"

// The range of first bytes of a double-byte GBK character.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// At most kWebLinkTextLimit bytes, never half of a double-byte character.
std::string Cut(const std::string& text) {
  if (text.size() <= kWebLinkTextLimit) return text;
  size_t i = 0;
  // Walks from the start because a second byte can also lie in the lead range, so looking back
  // from the limit could not tell where a character begins. With 254 letters and one double-byte
  // character, i reaches 254, 254 + 2 exceeds 255, and 254 bytes are kept.
  while (i < kWebLinkTextLimit) {
    const size_t len = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + len > kWebLinkTextLimit) break;
    i += len;
  }
  return text.substr(0, i);
}

void Store(WebLinkPairs& pairs, const std::string& key, const std::string& value) {
  // The key is cut before the search, so two keys that differ only past the limit count as the
  // same and the first one wins.
  const std::string k = Cut(key);
  for (const auto& p : pairs)
    if (p.first == k) return;
  pairs.emplace_back(k, Cut(value));
}

// The client's folder as the installed client left it, "" when the key is
// missing.
bool ReadClientFolder(std::string* folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kClientRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char path[256] = {0};
  // One byte less than the buffer, because a registry string may be stored without its terminating
  // zero.
  DWORD size = sizeof path - 1;
  DWORD type = 0;
  RegQueryValueExA(key, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  path[sizeof path - 1] = '\0';
  *folder = path;
  return true;
}

}  // namespace

std::string WebLinkQuery(const std::string& link) {
  // The prefix is counted, not compared, so the scheme may come in any case. A link of eight
  // characters or fewer gives an empty query.
  std::string query = link.size() > kSchemePrefix ? link.substr(kSchemePrefix) : std::string();
  if (!query.empty() && query.back() == '\\') query.pop_back();
  return query;
}

// keyPending tells which separator counts at the moment; the other one is plain text. In
// "a=x=y&b&c=2" the second "=" stays in the value "x=y", and the "&" after "b" stays in the key,
// giving "b&c" with "2".
WebLinkPairs ParseWebLinkQuery(const std::string& query) {
  WebLinkPairs pairs;
  bool keyPending = false;
  size_t cut = 0;
  std::string key;
  for (size_t i = 0; i < query.size(); ++i) {
    if (!keyPending && query[i] == '=') {
      key = query.substr(cut, i - cut);
      cut = i + 1;
      keyPending = true;
    } else if (keyPending && query[i] == '&') {
      Store(pairs, key, query.substr(cut, i - cut));
      key.clear();
      cut = i + 1;
      keyPending = false;
    }
  }
  // After a closing "=" cut equals the query's length, and substr then gives an empty value.
  if (keyPending) Store(pairs, key, query.substr(cut));
  return pairs;
}

std::string WebLinkValue(const WebLinkPairs& pairs, const std::string& key) {
  for (const auto& p : pairs)
    if (p.first == key) return p.second;
  return std::string();
}

std::string BuildServerInformationXml(const WebCommandFields& fields) {
  CMarkup xml;
  xml.SetDoc("<?xml version=\"1.0\"?>\r\n");
  xml.AddElem("SERVERINFORMATION");
  xml.AddChildElem("AppType", "IM");
  xml.AddChildElem("CommandType", fields.commandType.c_str());
  xml.AddChildElem("RoomID", fields.roomId.c_str());
  xml.AddChildElem("RoomName", fields.roomName.c_str());
  xml.AddChildElem("RoomTypeName", fields.roomTypeName.c_str());
  return xml.GetDoc();
}

bool SendWebCommandToClient(const std::string& xml) {
  const std::vector<ClassWindowInfo> windows = EnumClassWindows(kClientWindowClass);
  if (windows.empty()) return false;
  // The fallback when every window found is a log-in window.
  HWND target = windows.front().hWnd;
  for (const ClassWindowInfo& w : windows) {
    if (w.title != kClientLoginTitle) {
      target = w.hWnd;
      break;
    }
  }
  // A copy, because lpData takes a pointer to non-const data. It must live until SendMessage
  // returns.
  std::string bytes = xml;
  COPYDATASTRUCT cds;
  cds.dwData = 0;
  // No terminating zero is counted, so the receiver has to go by cbData.
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  ::SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  // True means that a window was found; the receiver's answer is not looked at.
  return true;
}

int RunWebLink(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[1] != "imweb") return 0;
  const WebLinkPairs pairs = ParseWebLinkQuery(WebLinkQuery(args[0]));
  // A link without one complete pair ends here, before any window is sought or any question asked.
  if (pairs.empty()) return 0;
  WebCommandFields fields;
  fields.commandType = WebLinkValue(pairs, "CommandType");
  fields.roomId = WebLinkValue(pairs, "RoomID");
  fields.roomName = WebLinkValue(pairs, "RoomName");
  fields.roomTypeName = WebLinkValue(pairs, "RoomTypeName");
  if (SendWebCommandToClient(BuildServerInformationXml(fields))) return 0;

  char ask[256];
  std::snprintf(ask, sizeof ask, "系统检测到您没有启动%s客户端，\n现在是否启动%s户端!", kProductShortName,
                kProductShortName);
  if (AfxMessageBox(ask, MB_YESNO) != IDYES) return 0;
  std::string folder;
  if (!ReadClientFolder(&folder)) {
    char none[128];
    std::snprintf(none, sizeof none, "没有%s客户端，\n请下载客户端!", kProductShortName);
    AfxMessageBox(none, MB_OK);
    const std::string site = "http://" + ServiceWebHost() + "/";
    ::ShellExecute(nullptr, "open", site.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
    return 0;
  }
  char program[512];
  std::snprintf(program, sizeof program, "%s\\%s", folder.c_str(), kClientProgram);
  ::ShellExecute(nullptr, "open", program, nullptr, nullptr, SW_SHOWNORMAL);
  return 0;
}
