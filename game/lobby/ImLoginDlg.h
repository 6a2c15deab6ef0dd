// CImLoginDlg: signs the lobby in to the main server with the user number and
// password the IM client handed over. It reads the server lines, connects,
// sends the 80-byte login when the connection is ready and waits for the
// reply, then tells the user, the IM client and the rest of the lobby.
// It also holds the lobby's server timing (PingServers, PingAddress).
//
// The main window runs it modally in its set-up and owns it; UI thread. The
// probes may run on a worker thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "game/lobby/MessageHandleDlg.h"

class CImMessage;

constexpr UINT IDD_IM_LOGIN = 178;
constexpr UINT IDS_LOGIN_VERIFYING = 30452;
constexpr UINT IDS_LOGIN_CONNECTING = 30453;
inline constexpr char kLoginVerifyingText[] = "正在验证您的身份....";
inline constexpr char kLoginConnectingText[] = "正在连接服务器...";
inline constexpr char kServerListFile[] = "lobby/serverlist.ini";
inline constexpr char kPreferredLine[] = "中国电信";
inline constexpr char kLobbyTitle[] = "Xolva娱乐";
inline constexpr char kRegionalTitle[] = "Velmora棋牌";
inline constexpr char kConnectFailedText[] = "无法连接到服务器,请稍后再试.";
inline constexpr char kLoginFailedText[] = "登录失败。";

constexpr int kLoginRequestSize = 80;
// Result 10 asks for another attempt; after this many the next 10 is a failure.
constexpr uint32_t kMaxLoginRepeats = 10;

// The left tree's area name, as the login sets it for a regional account.
class ILoginAreaTree {
 public:
  virtual ~ILoginAreaTree() = default;
  virtual void SetAreaName(const std::string& name) = 0;
  virtual void ApplyAreaName() = 0;
};

// What the login reaches of the lobby's main window.
class ILoginMainWindow {
 public:
  virtual ~ILoginMainWindow() = default;
  // Gets the title; its handle goes to the IM client.
  virtual CWnd* LoginWindow() = 0;
  // Null without an IM client to report to.
  virtual CImMessage* ImBridge() = 0;
  // Null while the left tree does not exist.
  virtual ILoginAreaTree* AreaTree() = 0;
  virtual void SetPassword(const std::string& password) = 0;
};

// The values the login request carries besides the user's.
struct LoginRequestValues {
  uint32_t uin = 0;
  std::string password;
  UINT video = 0;
  UINT audio = 0;
  BYTE userType = 0;  // mapped already (12, 22, 32)
  std::array<BYTE, 8> machineId{};
  WORD lobbyVersion = 0;
  BYTE expandUse = 0;
  std::string expandId;
};

class CImLoginDlg : public CMessageHandleDlg {
 public:
  CImLoginDlg(uint32_t uin, const std::string& password, CWnd* pParent);
  ~CImLoginDlg() override;

  void SetMainWindow(ILoginMainWindow* main) { m_pMain = main; }
  void SetDeviceFlags(UINT video, UINT audio, BYTE userType) {
    m_video = video;
    m_audio = audio;
    m_userType = userType;
  }

  // The 80 bytes of MSG_CS_LOGIN, header included.
  static std::array<BYTE, kLoginRequestSize> BuildLoginRequest(const LoginRequestValues& values);

  BOOL OnConnectResult(BOOL ready) override;
  BOOL OnMessage(msg_header* msg, int size, int a, int b) override;
  void OnTimeOut(DWORD argument) override;
  // Ends the login with Cancel from outside (the IM client went away).
  void Abandon();

  // Reads lobby/serverlist.ini into the main-server connection's lines.
  void LoadServerLines();
  // Registers line `index` with the main-server connection; nothing in this
  // window changes.
  void SetLineCaption(int& index, std::string& address);
  std::string FindLineAddress(const std::string& name) const;

  // Times each line (index -> address) and keys the addresses by their
  // latency text; for equal texts the first address stays.
  static void PingServers(const std::map<int, std::string>& lines, std::map<std::string, std::string>& result,
                          uint16_t port = 5100);
  // Times each server (name -> address): results[name] is its latency text;
  // a server no probe was sent to has none.
  static void PingServers(const std::map<std::string, std::string>& servers,
                          std::map<std::string, std::string>& results, uint16_t port = 5100);
  // 3 below 30 ms, 2 below 200 ms, else 1.
  static int PingAddress(const std::string& address, uint16_t port = 5100);
  static int RateLatency(const std::string& text);

  uint32_t GetAttemptCount() const { return m_attempts; }
  const std::string& GetChosenAddress() const { return m_chosenAddress; }
  const std::map<int, std::pair<std::string, std::string>>& Lines() const { return m_lines; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void StartLogin();
  void Finish(int result);

  uint32_t m_uin;
  std::string m_password;
  UINT m_video = 0;
  UINT m_audio = 0;
  BYTE m_userType = 0;
  std::array<BYTE, kLoginRequestSize> m_request{};
  std::string m_chosenAddress;
  uint32_t m_attempts = 0;
  // index -> (name, address)
  std::map<int, std::pair<std::string, std::string>> m_lines;
  ILoginMainWindow* m_pMain = nullptr;
  bool m_finished = false;
};
