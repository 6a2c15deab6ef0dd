// The account's options: switches, hot key, sounds, replies, idle handling and
// the IM server to use. One per account, held by the main window on the UI
// thread and stored in "user.db".
#pragma once

#include <string>
#include <vector>

#include "client/core/DBSerialize.h"
#include "client/core/NuqContact.h"
#include "platform/wintypes.h"

// Option switches.
constexpr DWORD OF_TOPMOST = 1u << 0;
constexpr DWORD OF_TASKBAR_STYLE = 1u << 1;
constexpr DWORD OF_NOTIFY_ONLINE = 1u << 2;
constexpr DWORD OF_DETECT_NETWORK = 1u << 3;
constexpr DWORD OF_COLOUR_URLS = 1u << 4;
constexpr DWORD OF_TASKBAR_ICON = 1u << 5;
constexpr DWORD OF_ONLINE_ONLY = 1u << 6;
constexpr DWORD OF_POPUP_MESSAGES = 1u << 7;
constexpr DWORD OF_REJECT_STRANGERS = 1u << 8;
constexpr DWORD OF_LOGIN_INVISIBLE = 1u << 9;
constexpr DWORD OF_USE_HOTKEY = 1u << 10;
constexpr DWORD OF_DEFAULT_HOTKEY = 1u << 11;  // clear: the user's own hot key
constexpr DWORD OF_SOUNDS = 1u << 13;          // event sounds on
constexpr DWORD OF_AUTO_REPLY = 1u << 14;
constexpr DWORD OF_IDLE_STATUS = 1u << 15;
constexpr DWORD OF_CANCEL_AWAY_ON_INPUT = 1u << 16;
constexpr DWORD OF_REMEMBER_PASSWORD = 1u << 17;  // the log-in dialog offers the stored digest
constexpr DWORD OF_AUTO_LOGIN = 1u << 18;
constexpr DWORD OF_ALL = 0x7FFFF;  // the nineteen bits an option record keeps

// Event sound kinds.
constexpr DWORD SOUND_CONTACT_ONLINE = 0;
constexpr DWORD SOUND_CONTACT_MESSAGE = 1;
constexpr DWORD SOUND_SYSTEM_MESSAGE = 2;
constexpr DWORD SOUND_CONTACT_LIST = 3;

constexpr WORD DEFAULT_SERVER_PORT = 8000;
// The server the options start with until the user or the server probe gives
// another; a deployment sets its own in the server list.
extern const char* const kDefaultServerHost;

class NuqOption : public DBSerialize {
 public:
  // Plays a sound file asynchronously by its name. Installed by the
  // application at start-up (and by tests); while none is installed, event
  // sounds are silent.
  using SoundPlayer = void (*)(const std::string& file);
  static void SetSoundPlayer(SoundPlayer player);

  NuqOption();
  virtual ~NuqOption() = default;
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  // Takes serverHost and serverPort from the first entry of serverList
  // ("host" or "host:port"; a missing or zero port means 8000).
  void parseServerAddress();
  // Plays the event sound of `kind`, the contact's own sound where it has one.
  void playSound(DWORD kind, const NuqContact* contact);

  std::string optionText;  // not stored
  DWORD flags = 0;         // OF_* bits
  DWORD hotKey = 0;        // (modifier flags << 16) | virtual key
  std::string soundFiles[4];
  std::string serverHost;
  WORD serverPort = 0;
  std::string autoReplyText;
  std::string quickReplyText;
  DWORD idleStatus = 0;  // 2 away, 3 invisible, 1 offline
  DWORD idleMinutes = 0;
  std::string optionText3;
  std::vector<std::string> serverList;
  BYTE networkLine = 0;  // the user's network line; not stored
};
