// Test equipment for the room's media dialog, favourites, invitations,
// personal settings and tool bars: a recording host that also keeps media
// favourites, contact groups, a web host and a session key; a room window
// without a text chat pane that records what its bars and dialogs tell it;
// a scratch ROOTDIR; and the folder the windows' pictures go to.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/core/Records.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/pluginhost/RecordingHost.h"

namespace roomextras_test {

class ExtrasHost : public RecordingHost {
 public:
  struct Favorite {
    DWORD kind;
    std::string address;
    std::string description;
  };
  std::map<DWORD, Favorite> favorites;
  // Group 0 holds the offered contacts; the last two groups are never offered.
  std::vector<std::pair<DWORD, std::string>> groupContacts;

  void AddMediaFavorite(DWORD id, DWORD kind, CString name, CString address) override {
    Record("AddMediaFavorite " + std::to_string(id));
    favorites[id] = {kind, name.str(), address.str()};
  }
  void DeleteMediaFavorite(DWORD id) override {
    Record("DeleteMediaFavorite " + std::to_string(id));
    favorites.erase(id);
  }
  std::list<NuqUserMedia*> GetMediaFavoriteList() override {
    std::list<NuqUserMedia*> out;
    for (const auto& [key, fav] : favorites) {
      auto* m = new NuqUserMedia;
      m->id = key;
      m->mediaValue = fav.kind;
      m->name = fav.address;
      m->url = fav.description;
      out.push_back(m);
    }
    return out;
  }
  void AddFavoriteRoom(DWORD roomId, int roomType, CString name) override {
    Record("AddFavoriteRoom " + std::to_string(roomId) + " " + std::to_string(roomType) + " " + name.str());
  }
  CString GetServiceHost(CString) override { return "127.0.0.1:8088"; }
  CString GetSessionKey() override { return "K3y0fS3ssion"; }
  int GetGroupCount() override { return 3; }
  void GetGroupName(int group, CString* name) override {
    if (name) *name = group == 0 ? "我的好友" : "其他";
  }
  int GetGroupContactCount(int group) override { return group == 0 ? static_cast<int>(groupContacts.size()) : 0; }
  void GetGroupContact(int group, int index, DWORD* uin, DWORD* face, CString* nickname, bool* online) override {
    if (group != 0 || index < 0 || index >= static_cast<int>(groupContacts.size())) return;
    *uin = groupContacts[static_cast<size_t>(index)].first;
    *face = 0;
    *nickname = groupContacts[static_cast<size_t>(index)].second.c_str();
    *online = true;
  }
};

// A room window without panes that keeps what reaches it.
class ExtrasRoomWindow : public textchat_test::TestRoomWindow<> {
 public:
  struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  ExtrasRoomWindow(DWORD roomId, WORD roomType, DWORD myUin) : TestRoomWindow(roomId, roomType, myUin) {
    for (UINT m : {1676u, 1651u})
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        posted.push_back({m, w, l});
        return 0;
      });
  }
  bool OpenBare(int width, int height) {
    DlgTemplate t;
    t.id = 9002;
    t.caption = "room";
    t.cx = 400;
    t.cy = 300;
    t.style = WS_POPUP | WS_CLIPCHILDREN;
    if (!CreateIndirect(t, nullptr)) return false;
    MoveWindow(0, 0, width, height);
    ShowWindow(SW_SHOW);
    return true;
  }

  void SetSideWnd(HWND hWnd) override {
    sideWnd = hWnd;
    sideWndHistory.push_back(hWnd);
  }
  void SetEnterLeaveFlag(bool on) override { enterLeave = on; }
  DWORD GetRoomWebId() const override { return webId; }
  std::vector<DWORD> GetMemberUins() override {
    std::vector<DWORD> out;
    for (const auto& [uin, info] : members) out.push_back(uin);
    return out;
  }

  HWND sideWnd = nullptr;
  std::vector<HWND> sideWndHistory;
  DWORD webId = 0;
  std::vector<Posted> posted;
};

inline std::string Artefacts() {
  const std::string dir = SALLIVO_ARTEFACTS;
  std::filesystem::create_directories(dir);
  return dir;
}

inline void SavePng(CWnd* wnd, const std::string& name) {
  plat::ui::RenderToPng(wnd, (Artefacts() + "/" + name).c_str());
}

// A fresh scratch folder under the system's temporary folder, of this
// process alone: the tests of this binary run in parallel processes.
inline std::string ScratchDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("sallivo-extras-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// One history record as the file keeps it: the address, NUL bytes up to 120.
inline std::string Record120(const std::string& address) {
  std::string r = address;
  r.resize(120, '\0');
  return r;
}

// A person's click on control `id` of `dlg`.
inline void Click(CWnd* dlg, int id) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, id)) << id; }

}  // namespace roomextras_test
