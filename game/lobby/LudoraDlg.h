// CLudoraDlg: the lobby's main window. Here it is the bare skinned dialog the
// start-up runs modally, of the window class "QOLUDORA#32770" that the IM
// client's messages and a second lobby find it by, holding the start values
// the IM client handed over. Lives on the UI thread; the application creates
// and deletes it.
#pragma once

#include <cstdint>
#include <string>

#include <memory>

#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/skinui/BaseHallDialog.h"

// The main window's class, registered by the start-up.
constexpr const char* LUDORA_WINDOW_CLASS = "QOLUDORA#32770";
constexpr UINT IDD_LUDORA_DIALOG = 102;

// The values of the start document, as the start-up converts them.
struct GameStartValues {
  BYTE cmd = 0;
  // The IM client's main window: the kit's handles carry the process id above
  // bit 32, so all 64 bits are kept.
  uint64_t imWindow = 0;
  UINT uin = 0;
  std::string password;  // GBK
  UINT video = 0;
  UINT audio = 0;
  BYTE roomType = 0;
  BYTE userType = 0;  // mapped: 1, 2, 3 become 12, 22, 32
};

class CLudoraDlg : public CBaseHallDialog, public ILoginMainWindow {
 public:
  explicit CLudoraDlg(CWnd* pParent = nullptr);
  ~CLudoraDlg() override;

  // Registers the window's template (its class and size) once per process.
  static void RegisterTemplate();

  void SetStartValues(const GameStartValues& values) { m_start = values; }
  BYTE GetCmd() const { return m_start.cmd; }
  uint64_t GetImWindow() const { return m_start.imWindow; }
  UINT GetUin() const { return m_start.uin; }
  const std::string& GetPassword() const { return m_start.password; }
  UINT GetVideo() const { return m_start.video; }
  UINT GetAudio() const { return m_start.audio; }
  BYTE GetRoomType() const { return m_start.roomType; }
  BYTE GetUserType() const { return m_start.userType; }

  // ILoginMainWindow
  CWnd* LoginWindow() override { return this; }
  CImMessage* ImBridge() override { return m_pImMessage.get(); }
  ILoginAreaTree* AreaTree() override { return nullptr; }
  void SetPassword(const std::string& password) override { m_start.password = password; }

  // What the IM client sent last.
  const CImMessage* GetImMessage() const { return m_pImMessage.get(); }
  // Whether the login is to run in the set-up (tests of the bare window
  // switch it off).
  void SetRunLogin(bool run) { m_runLogin = run; }

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);

  GameStartValues m_start;
  std::unique_ptr<CImMessage> m_pImMessage;
  // The login while it runs: a client that goes away ends it.
  CImLoginDlg* m_pLogin = nullptr;
  bool m_runLogin = true;
};
