// An instant message or a system message, as the session receives and sends it
// and as the history stores it. Created by the session or a conversation
// window; whoever takes it deletes it (never through DBSerialize).
#pragma once

#include <string>

#include "client/core/DBSerialize.h"
#include "platform/wintypes.h"

constexpr DWORD SYSTEM_UIN = 10000;  // sender of system messages

// Message directions.
constexpr BYTE MSG_DIR_SENT = 0;      // composed on this client
constexpr BYTE MSG_DIR_RECEIVED = 3;  // received from the server

// Font style bits of a type 0 message.
constexpr BYTE MSG_FONT_BOLD = 1;
constexpr BYTE MSG_FONT_ITALIC = 2;
constexpr BYTE MSG_FONT_UNDERLINE = 4;

class NuqMsg final : public DBSerialize {
 public:
  NuqMsg() = default;
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  // System messages come from the system uin or have a system type
  // (2, 3, 4, 5 or 16); their history is kept under uin 0.
  bool isSystem() const;

  // The point size of a font whose height is given in twips, as the input box
  // reports it: rounded to the nearest point, halves up.
  static BYTE FontSizeFromTwips(LONG twips) { return static_cast<BYTE>((twips + 5) / 20); }

  BYTE type = 0;
  BYTE direction = MSG_DIR_SENT;
  DWORD peer = 0;
  DWORD time = 0;  // seconds since 1970
  std::string text;
  // Only type 0 messages carry (and store) a font.
  std::string fontFace;
  BYTE fontSize = 0;
  COLORREF fontColor = 0;  // 0x00BBGGRR
  BYTE fontStyle = 0;      // MSG_FONT_* bits
};
