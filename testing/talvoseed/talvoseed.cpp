// talvoseed: leaves in a data root what an account that signed in on this
// machine before leaves behind, so that the windowed client can be started
// on it and sign in by itself. It writes through the client's own record
// functions, as the client would:
//   - talvo.cfg, the account among the recent ones;
//   - the account's user.db: its own record (password digest, nickname), its
//     options ("remember password", with --auto-login also "log in
//     automatically", the server list), each peer's contact record and the
//     list layout: "我的好友" holding the peers, "陌生人" and "黑名单";
//   - config\ the detected-server list with the server, with
//     --picture-host the "Host" of the "[Upload]" section of sys.cfg, and
//     with --web-host the "Host" of its "[Web]" section (the web links and
//     the avatar downloads);
//   - with --lobby, the game lobby's files: lobby/serverlist.ini naming the
//     main server's address (the lobby's port is fixed), and with --game
//     lobby/game.ini's [GameInfo] line of each game in the order given
//     (ID,NAME,MODULE,ORDER,GROUP), and with --web-host lobby/config.ini's
//     [Web] "Site" on that host (the rest of the file as the program's own).
//
//   talvoseed --root DIR --uin UIN --password PASSWORD --server 127.0.0.N[:PORT]
//             [--nickname NAME] [--peer UIN [--peer-nickname NAME]]...
//             [--auto-login] [--picture-host HOST:PORT] [--web-host HOST:PORT]
//             [--lobby 127.0.0.N [--game ID,NAME,MODULE,ORDER,GROUP]...]
//
// Names are given in UTF-8 and stored in the client's own encoding. The
// password is only kept as its digest. Exit codes: 0 written, 1 a write
// failed, 2 bad arguments.
#include <arpa/inet.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "client/core/AccountList.h"
#include "client/core/IniFile.h"
#include "client/core/MD5.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqUser.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/IMCtrl.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "testing/imclient/PrintingLink.h"

namespace {

struct Options {
  std::string root;
  DWORD uin = 0;
  std::string password;
  std::string nickname;
  std::string server;
  std::vector<std::pair<DWORD, std::string>> peers;  // number and nickname, in the list's order
  bool autoLogin = false;
  std::string pictureHost;
  std::string webHost;
  std::string lobby;
  std::vector<std::string> games;  // GameInfo lines, UTF-8
};

int Usage() {
  std::fprintf(stderr,
               "usage: talvoseed --root DIR --uin UIN --password PASSWORD --server 127.0.0.N[:PORT] "
               "[--nickname NAME] [--peer UIN [--peer-nickname NAME]]... [--auto-login] [--picture-host HOST:PORT] "
               "[--web-host HOST:PORT] [--lobby 127.0.0.N [--game ID,NAME,MODULE,ORDER,GROUP]...]\n");
  return 2;
}

bool ReadUin(const char* text, DWORD& uin) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != 0 || value == 0 || value > 0xFFFFFFFFul) return false;
  uin = static_cast<DWORD>(value);
  return true;
}

bool ToGbk(const std::string& utf8, std::string& gbk) { return plat::Utf8ToGbk(utf8, gbk); }

int Fail(const char* what) {
  std::fprintf(stderr, "talvoseed: cannot write %s\n", what);
  return 1;
}

// A [GameInfo] value: five fields, the id and the order and group numbers.
bool GameLine(const std::string& text) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
    fields.push_back(text.substr(at, comma - at));
  fields.push_back(text.substr(at));
  if (fields.size() != 5 || fields[1].empty() || fields[2].empty()) return false;
  for (int i : {0, 3, 4}) {
    if (fields[i].empty() || fields[i].size() > 3 || fields[i].find_first_not_of("0123456789") != std::string::npos)
      return false;
  }
  // A module names a folder and a library: no path in it.
  return fields[2].find_first_of("/\\.") == std::string::npos && std::stoi(fields[0]) <= 255;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// The lobby's own files, in its encoding and with its line ends.
int SeedLobby(const Options& o, const std::string& root) {
  const std::string folder = root + "/lobby";
  if (!plat::CreateNativeDirectories(folder)) return Fail("the lobby folder");
  if (!WriteText(folder + "/serverlist.ini",
                 "[ServerList]\r\nServer_Name_0=loopback\r\nServer_Address_0=" + o.lobby + "\r\n"))
    return Fail("lobby/serverlist.ini");
  if (!o.games.empty()) {
    std::string text = "[GameInfo]\r\n";
    for (size_t i = 0; i < o.games.size(); ++i) {
      std::string gbk;
      if (!ToGbk(o.games[i], gbk)) return Usage();
      text += std::to_string(i) + "=" + gbk + "\r\n";
    }
    if (!WriteText(folder + "/game.ini", text)) return Fail("lobby/game.ini");
  }
  if (!o.webHost.empty()) {
    // The data root's file hides the one the program is given (its skin):
    // it starts as a copy of that one.
    std::string given;
    std::string text;
    if (plat::NativePath("lobby\\config.ini", given)) {
      std::ifstream in(given, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string path = folder + "/config.ini";
    if (!WriteText(path, text) ||
        !WritePrivateProfileStringA("Web", "Site", ("http://" + o.webHost).c_str(), path.c_str()))
      return Fail("lobby/config.ini");
  }
  return 0;
}

int Seed(const Options& o) {
  const std::string root = plat::DataRoot();
  if (!plat::CreateNativeDirectories(root + "/config")) return Fail("the config folder");

  // The detected-server list and the picture host live under config\.
  const std::string host = o.server.substr(0, o.server.find(':'));
  SetDataFolder((root + "/config/").c_str());
  if (!SaveDetectedServers({static_cast<DWORD>(::inet_addr(host.c_str()))})) return Fail("the detected-server list");
  if (!o.pictureHost.empty() || !o.webHost.empty()) {
    CIniFile sys("\\config\\sys.cfg");
    sys.ReadFile();
    if (!o.pictureHost.empty()) sys.SetValue("Upload", "Host", o.pictureHost, true);
    if (!o.webHost.empty()) sys.SetValue("Web", "Host", o.webHost, true);
    if (!sys.WriteFile()) return Fail("sys.cfg");
  }

  const std::string folder = root + "/" + std::to_string(o.uin);
  if (!plat::CreateNativeDirectories(folder)) return Fail("the account folder");
  SetDataFolder((folder + "/").c_str());
  NuqUser me;
  me.uin = o.uin;
  me.passwordDigest = PasswordDigestText(o.password.c_str());
  if (!ToGbk(o.nickname, me.nickname)) return Usage();
  if (!SaveMyInfoRecord(me)) return Fail("the own record");

  NuqOption option;
  option.flags |= OF_REMEMBER_PASSWORD;
  if (o.autoLogin) option.flags |= OF_AUTO_LOGIN;
  option.serverList = {o.server};
  option.parseServerAddress();
  if (!SaveOptionRecord(option)) return Fail("the options");

  // The layout record names its contacts by the link's records.
  PrintingLink link("/tmp/", [](const std::string&) {});
  IMCtrl list;
  list.m_pLink = &link;
  list.AddFolder("我的好友");
  list.AddFolder("陌生人");
  list.AddFolder("黑名单");
  for (const auto& [uin, nickname] : o.peers) {
    auto* peer = new NuqContact;
    peer->uin = uin;
    if (!ToGbk(nickname, peer->nickname)) return Usage();
    link.contacts.push_back(peer);
    if (!SaveContactRecord(*peer)) return Fail("the peer's record");
    list.InsertContact(0, peer);
  }
  if (!SaveListLayoutRecord(list)) return Fail("the list layout");

  AddRecentAccount(o.uin);
  return o.lobby.empty() ? 0 : SeedLobby(o, root);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--auto-login") == 0) {
      o.autoLogin = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* text = argv[++i];
    if (std::strcmp(option, "--root") == 0) {
      o.root = text;
    } else if (std::strcmp(option, "--uin") == 0 && ReadUin(text, o.uin)) {
    } else if (std::strcmp(option, "--password") == 0) {
      o.password = text;
    } else if (std::strcmp(option, "--nickname") == 0) {
      o.nickname = text;
    } else if (std::strcmp(option, "--server") == 0) {
      o.server = text;
    } else if (std::strcmp(option, "--peer") == 0) {
      DWORD peer = 0;
      if (!ReadUin(text, peer)) return Usage();
      o.peers.emplace_back(peer, std::string());
    } else if (std::strcmp(option, "--peer-nickname") == 0) {
      // Names the peer given last.
      if (o.peers.empty()) return Usage();
      o.peers.back().second = text;
    } else if (std::strcmp(option, "--picture-host") == 0) {
      o.pictureHost = text;
    } else if (std::strcmp(option, "--web-host") == 0) {
      o.webHost = text;
    } else if (std::strcmp(option, "--lobby") == 0) {
      o.lobby = text;
    } else if (std::strcmp(option, "--game") == 0 && GameLine(text)) {
      o.games.push_back(text);
    } else {
      return Usage();
    }
  }
  if (o.root.empty() || o.uin == 0 || o.password.empty() || o.server.empty()) return Usage();
  if (o.server.compare(0, 4, "127.") != 0) {
    std::fprintf(stderr, "talvoseed: the server must be a loopback address\n");
    return 2;
  }
  // The lobby's list holds an address only; games need the lobby.
  if ((!o.lobby.empty() && (o.lobby.compare(0, 4, "127.") != 0 || ::inet_addr(o.lobby.c_str()) == INADDR_NONE)) ||
      (o.lobby.empty() && !o.games.empty())) {
    std::fprintf(stderr, "talvoseed: --lobby takes a loopback address, and --game needs it\n");
    return 2;
  }
  if (!plat::CreateNativeDirectories(o.root)) return Fail("the data root");
  plat::SetDataRoot(o.root);
  // The contact list is a window class; nothing is shown.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return Seed(o);
}
