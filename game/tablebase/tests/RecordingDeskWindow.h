// A game window for desk tests: records what the desk asks of it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "game/tablebase/DeskWindow.h"
#include "include/tavolex/GamePlayerInfo.h"

namespace tablekit_test {

struct Call {
  std::string what;    // the operation
  // Empty for calls that print no line, except Signal, which keeps its sender's number here.
  std::string format;  // the format a text line was given
  std::string text;    // the line as printed, or the call's arguments
};

class RecordingDeskWindow : public IDeskWindow {
 public:
  // All recorded operations go into this one list in the order they came, so a test can check the
  // order between different kinds too.
  std::vector<Call> calls;
  // The flag lives outside the window because it is read after the window is gone. The bool must
  // outlive the window; null means that nobody asks.
  bool* destroyedFlag = nullptr;  // set when the window is deleted

  ~RecordingDeskWindow() override {
    if (destroyedFlag) *destroyedFlag = true;
  }

  // Gives copies in call order, so later calls do not appear in the result. The match is exact: a
  // chat line is found under "Chat:" with the speaker's name, not under "Chat".
  std::vector<Call> Of(const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }

  BOOL CreateDeskWindow(UINT templateId) override {
    Add("Create", "", std::to_string(templateId));
    return TRUE;
  }
  void DestroyDeskWindow() override { Add("Destroy", "", ""); }
  void SetSkinPath(const char* path) override { Add("SkinPath", "", path); }

  void InsertGameMessage(const char* format, ...) override {
    va_list a;
    va_start(a, format);
    AddV("Game", format, a);
    va_end(a);
  }
  void InsertSysMessage(const char* format, ...) override {
    va_list a;
    va_start(a, format);
    AddV("Sys", format, a);
    va_end(a);
  }
  void InsertChatMessage(CGamePlayerInfo* speaker, const char* format, ...) override {
    va_list a;
    va_start(a, format);
    AddV("Chat:" + speaker->GetPlayerName(), format, a);
    va_end(a);
  }
  // Sender and name become part of the operation, as in "Speaker:7:Bob"; the text holds just the
  // printed line.
  void InsertBigSpeakerMessage(DWORD sender, const char* name, const char* format, ...) override {
    va_list a;
    va_start(a, format);
    AddV("Speaker:" + std::to_string(sender) + ":" + name, format, a);
    va_end(a);
  }
  void InsertPresentRoseOrEgg(DWORD kind, DWORD count, DWORD giver, const char* giverName, DWORD receiver,
                              const char* receiverName) override {
    Add("Present", "",
        std::to_string(kind) + "," + std::to_string(count) + "," + std::to_string(giver) + "," + giverName + "," +
            std::to_string(receiver) + "," + receiverName);
  }
  // The record is copied by its size, so zero bytes inside it are kept and the caller's memory is
  // not needed afterwards.
  void WelcomeVipPlayerJoinRoom(const void* record, int size) override {
    Add("VipWelcome", "", std::string(static_cast<const char*>(record), size));
  }
  void WelcomeRichCharmPlayerJoinRoom(const void* record, int size) override {
    Add("RichWelcome", "", std::string(static_cast<const char*>(record), size));
  }
  void ShowChatOutput() override { Add("ShowChat", "", ""); }
  void SetAutoUrlDetect(BOOL on) override { Add("UrlDetect", "", on ? "1" : "0"); }
  void StreamRtfAtEnd(const char* text, int length) override { Add("Rtf", "", std::string(text, length)); }
  void UpdatePlayerList(CGamePlayerInfo* player, int kind) override {
    Add("List", "", player->GetPlayerName() + "," + std::to_string(kind));
  }
  void DeletePlayerListLine(CGamePlayerInfo* player) override { Add("ListDelete", "", player->GetPlayerName()); }
  void InvalidatePlayerInfo(BOOL erase) override { Add("InvalidateInfo", "", erase ? "1" : "0"); }
  // This and the two questions after it leave no entry in calls. They answer from the public
  // fields below, which a test may set beforehand.
  BOOL IsShowModle() override { return showMode; }
  RECT GetCurDesk() override { return curDesk; }
  RECT GetDeskRect() override { return deskRect; }
  void InvalidateDesk(const RECT& rc, BOOL erase) override {
    Add("InvalidateDesk", "",
        std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
            std::to_string(rc.bottom) + (erase ? ",erase" : ""));
  }
  void OnPlayAnim(int chair, int anim) override { Add("Anim", "", std::to_string(chair) + "," + std::to_string(anim)); }
  void OnPlaySound(int sound) override { Add("Sound", "", std::to_string(sound)); }
  void SetSignal(DWORD sender, const void* data, int length) override {
    Add("Signal", std::to_string(sender), std::string(static_cast<const char*>(data), length));
  }
  void InitAVWindowInQuickStart(int chair) override { Add("AVQuick", "", std::to_string(chair)); }
  void SetPlayerShow(int chair, void*, void*) override { Add("PlayerShow", "", std::to_string(chair)); }
  HWND GetSafeHwnd() const override { return nullptr; }

  BOOL showMode = FALSE;
  // The two rectangles differ in every edge, so a desk that takes one for the other gives
  // different numbers.
  RECT curDesk{10, 20, 110, 220};
  RECT deskRect{5, 7, 305, 407};

 private:
  void Add(const std::string& what, const std::string& format, const std::string& text) {
    calls.push_back({what, format, text});
  }
  // Keeps the format beside the printed line, so a test can tell a name passed as an argument from
  // one built into the format.
  void AddV(const std::string& what, const char* format, va_list a) {
    // A longer line is cut to 4095 characters and still ends in a zero.
    char buf[4096];
    std::vsnprintf(buf, sizeof buf, format, a);
    Add(what, format, buf);
  }
};

}  // namespace tablekit_test
