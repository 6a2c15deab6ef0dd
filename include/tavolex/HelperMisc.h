// Small helpers of the game framework: file versions and existence, fixed
// text fields, web addresses, digit counts, transparent drawing, and the
// default level tables with their titles. Stateless; any thread except for
// the drawing and the opening of web pages (UI thread).
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

class CDC;
class CRichEditCtrl;

// One step of a level table: from `threshold` on, the title `stringId`; an id
// of 0 stands for the previous step's id plus 1.
struct LevelMapEntry {
  int64_t threshold;
  UINT stringId;
};

class CHelperMisc {
 public:
  // The last of the four parts of the file version stamped into the program
  // or library at `path` (1.0.0.12 gives 12), or `defaultVersion` when the
  // file has no version block or cannot be read.
  static WORD GetFileVersion(const char* path, WORD defaultVersion);
  // TRUE when `path` (Windows-style or native) names an existing file.
  static BOOL CheckFileExist(const char* path);
  // The bytes up to the first zero, never more than n: a field that fills its
  // width has no terminator.
  static std::string ConvertArrayToString(const void* bytes, int n);
  // Opens a web address in the desktop's browser; FALSE when that failed.
  static BOOL OpenIE(const char* address);
  // TRUE for a text that starts with a URL scheme ("http:", "ftp:",
  // "mailto:" ...: two or more letters, digits, '+', '-' or '.', the first a
  // letter, then a colon).
  static BOOL IsURL(const char* text);
  // Streams `length` bytes of `buffer` into the rich edit with the stream
  // flags of EM_STREAMIN (SF_RTF or SF_TEXT, SFF_SELECTION ...); TRUE when
  // the control read the stream without error.
  static BOOL StreamRichEditBufferIn(CRichEditCtrl* edit, const char* buffer, int length, int format);
  // What the rich edit streams out with those flags, appended to `out`;
  // the number of bytes appended.
  static int StreamRichEditBufferOut(CRichEditCtrl* edit, std::string* out, int format);
  // Decimal digits of |value|; 0 has one digit.
  static int CountNumberBase10(int64_t value);
  // Draws `bitmap` with its top-left corner at (x, y); pixels of colour
  // `transparent` leave the DC's pixels as they were.
  static BOOL DrawMaskBitmap(CDC* dc, int x, int y, HBITMAP bitmap, COLORREF transparent);
  // Fills `rect` with a vertical gradient from `top` on its first row to
  // `bottom` on its last.
  static void DrawGradientVert(CDC* dc, const RECT& rect, COLORREF top, COLORREF bottom);

  // The default level tables: by money and by bonus points, six steps each.
  static const LevelMapEntry* GetDefaultMoneyMap();
  static int GetDefaultMoneyMapSize();
  static const LevelMapEntry* GetDefaultBonusMap();
  static int GetDefaultBonusMapSize();
  // The title text of a string id of those tables ("" for another id). The
  // game process has no lobby string table, so the titles live here.
  static std::string GetDefaultLevelTitle(UINT stringId);
};
