// The small stored records that plug-ins and the main window keep: custom
// emoticons, media favourites, play-list items, favourite video rooms, game
// rooms, network lines and room entries. Plain values used on the UI thread;
// whoever holds one owns it.
#pragma once

#include <string>

#include "client/core/DBSerialize.h"
#include "platform/wintypes.h"

// A custom emoticon of the user.
class NuqUserExpress final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD id = 0;
  std::string file;
  std::string tip;
  std::string shortcut;
};

// A media favourite.
class NuqUserMedia final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD id = 0;
  DWORD mediaValue = 0;
  std::string name;
  std::string url;
};

// An item of the media player's play list; its id is its place in the list.
class NuqMediaList final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD id = 0;
  DWORD mediaValue = 0;
  std::string name;
};

// A favourite video room.
class NuqMiniRoomInfo final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD id = 0;
  std::string name;
  std::string roomText;
  DWORD roomType = 0;  // 1 or 2
};

// A game room.
class NuqGameRoomInfo final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD id = 0;
  std::string name;
  std::string roomText;
  BYTE roomByte = 0;
};

// A network line of the network-line dialog.
class IMServerInfo final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  BYTE lineId = 0;
  BYTE lineByte = 0;
  std::string name;
  std::string lineText;
  DWORD lineValue = 0;
  std::string lineText2;
  DWORD lineValue2 = 0;
  DWORD lineValue3 = 0;
};

// A room entry of the main window.
class NuqRoomInfo final : public DBSerialize {
 public:
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD id = 0;
  DWORD roomValue = 0;
  WORD roomWord = 0;
  DWORD roomValue2 = 0;
};
