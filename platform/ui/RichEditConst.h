// Numbers and structures of the rich edit control: its messages (EM_),
// notifications (EN_, ENM_), character and paragraph formats (CFM_, CFE_,
// PFM_, PFA_), streams (SF_) and embedded objects (REO_). They keep their
// Windows values: the windows send them as numbers, and the character format
// is stored in files (a 60-byte record, see CHARFORMAT below).
//
// Positions ("cp") count bytes of the control's GBK window text, in which a
// paragraph break is "\r\n" (two positions) and an embedded picture one
// position (it reads as one blank). So a position always indexes the text
// GetWindowText gives, also in front of Chinese text.
#pragma once

#include <cstddef>

#include "platform/ui/Wnd.h"

// Messages that plain edits share; defined here too so the rich edit stands
// alone (identical definitions may meet).
#ifndef EM_GETSEL
#define EM_GETSEL 0x00B0
#endif
#ifndef EM_SETSEL
#define EM_SETSEL 0x00B1
#endif
#ifndef EM_SCROLLCARET
#define EM_SCROLLCARET 0x00B7
#endif
#ifndef EM_GETLINECOUNT
#define EM_GETLINECOUNT 0x00BA
#endif
#ifndef EM_LINEINDEX
#define EM_LINEINDEX 0x00BB
#endif
#ifndef EM_LINELENGTH
#define EM_LINELENGTH 0x00C1
#endif
#ifndef EM_REPLACESEL
#define EM_REPLACESEL 0x00C2
#endif
#ifndef EM_GETLINE
#define EM_GETLINE 0x00C4
#endif
#ifndef EM_LIMITTEXT
#define EM_LIMITTEXT 0x00C5
#endif
#ifndef EM_CANUNDO
#define EM_CANUNDO 0x00C6
#endif
#ifndef EM_UNDO
#define EM_UNDO 0x00C7
#endif
#ifndef EM_LINEFROMCHAR
#define EM_LINEFROMCHAR 0x00C9
#endif
#ifndef EM_EMPTYUNDOBUFFER
#define EM_EMPTYUNDOBUFFER 0x00CD
#endif
#ifndef EM_SETREADONLY
#define EM_SETREADONLY 0x00CF
#endif
#ifndef EM_GETLIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#endif
#ifndef WM_CUT
#define WM_CUT 0x0300
#endif
#ifndef WM_COPY
#define WM_COPY 0x0301
#endif
#ifndef WM_PASTE
#define WM_PASTE 0x0302
#endif
#ifndef WM_CLEAR
#define WM_CLEAR 0x0303
#endif
#ifndef WM_UNDO
#define WM_UNDO 0x0304
#endif
#ifndef EN_MAXTEXT
#define EN_MAXTEXT 0x0501
#endif

// Clipboard formats CanPaste asks about.
#ifndef CF_TEXT
#define CF_TEXT 1
#endif
#ifndef CF_BITMAP
#define CF_BITMAP 2
#endif
#ifndef CF_DIB
#define CF_DIB 8
#endif

// Scroll requests (WM_VSCROLL, WM_HSCROLL).
#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_TOP 6
#define SB_BOTTOM 7
#endif

// Rich edit messages.
#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETOLEINTERFACE (WM_USER + 60)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)

// Notifications: EN_CHANGE (and EN_MAXTEXT) come as WM_COMMAND, these as
// WM_NOTIFY, each only when the event mask asks for it.
#define EN_MSGFILTER 0x0700
#define EN_SELCHANGE 0x0702
#define EN_LINK 0x070B

// Event mask (EM_SETEVENTMASK).
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_SELCHANGE 0x00080000
#define ENM_LINK 0x04000000

// Character format mask and effects.
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_BACKCOLOR 0x04000000
#define CFM_CHARSET 0x08000000
#define CFM_OFFSET 0x10000000
#define CFM_FACE 0x20000000
#define CFM_COLOR 0x40000000
#define CFM_SIZE 0x80000000
#define CFM_EFFECTS (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFE_PROTECTED | CFM_LINK)
#define CFM_ALL (CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET)
#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_AUTOCOLOR 0x40000000
#define CFE_AUTOBACKCOLOR 0x04000000

// Where EM_SETCHARFORMAT applies (wParam).
#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

// Paragraph format.
#define PFM_ALIGNMENT 0x00000008
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define PFA_JUSTIFY 4

// Selection types (EM_SELECTIONTYPE, SELCHANGE::seltyp).
#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001
#define SEL_OBJECT 0x0002
#define SEL_MULTICHAR 0x0004
#define SEL_MULTIOBJECT 0x0008

// Streams.
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SFF_SELECTION 0x8000

// Embedded objects.
#define REO_CP_SELECTION (-1)
#define REO_IOB_SELECTION (-1)
#define REO_IOB_USE_CP (-2)
#define REO_GETOBJ_NO_INTERFACES 0x00000000
#define REO_GETOBJ_POLEOBJ 0x00000001
#define REO_GETOBJ_PSTG 0x00000002
#define REO_GETOBJ_POLESITE 0x00000004
#define REO_GETOBJ_ALL_INTERFACES 0x00000007
#define REO_STATIC 0x40000000
#ifndef DVASPECT_CONTENT
#define DVASPECT_CONTENT 1
#endif

// Results of the object interface.
typedef LONG HRESULT;
#ifndef S_OK
#define S_OK static_cast<HRESULT>(0)
#endif
#ifndef S_FALSE
#define S_FALSE static_cast<HRESULT>(1)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#endif
#ifndef E_FAIL
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;
};

#define LF_FACESIZE 32

// The character format as the windows keep it in their files: 60 bytes,
// little-endian, no packing beyond natural alignment.
//   0 cbSize (u32, 60)      4 dwMask (u32)          8 dwEffects (u32)
//  12 yHeight (i32, twips) 16 yOffset (i32, twips) 20 crTextColor (COLORREF)
//  24 bCharSet (u8)        25 bPitchAndFamily (u8) 26 szFaceName (32 bytes,
//  GBK, NUL-terminated)    58 two bytes of padding
// The structure can be copied to and from such a record byte for byte.
struct CHARFORMAT {
  UINT cbSize = sizeof(CHARFORMAT);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  char szFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(CHARFORMAT) == 60, "the stored character format is 60 bytes");
static_assert(offsetof(CHARFORMAT, crTextColor) == 20 && offsetof(CHARFORMAT, szFaceName) == 26);
typedef CHARFORMAT CHARFORMATA;

// The longer format (84 bytes): the same first 58 bytes, then weight, spacing,
// background colour and the rest. The control reads the fields of CHARFORMAT
// and the background colour.
struct CHARFORMAT2 {
  UINT cbSize = sizeof(CHARFORMAT2);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  char szFaceName[LF_FACESIZE] = {};
  WORD wWeight = 0;
  SHORT sSpacing = 0;
  COLORREF crBackColor = 0;
  DWORD lcid = 0;
  DWORD dwReserved = 0;
  SHORT sStyle = 0;
  WORD wKerning = 0;
  BYTE bUnderlineType = 0;
  BYTE bAnimation = 0;
  BYTE bRevAuthor = 0;
  BYTE bReserved1 = 0;
};
static_assert(sizeof(CHARFORMAT2) == 84);
static_assert(offsetof(CHARFORMAT2, crBackColor) == 64);

#define MAX_TAB_STOPS 32
struct PARAFORMAT {
  UINT cbSize = sizeof(PARAFORMAT);
  DWORD dwMask = 0;
  WORD wNumbering = 0;
  WORD wReserved = 0;
  LONG dxStartIndent = 0;
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;
  WORD wAlignment = 0;
  SHORT cTabCount = 0;
  LONG rgxTabs[MAX_TAB_STOPS] = {};
};

struct TEXTRANGE {
  CHARRANGE chrg;
  LPSTR lpstrText = nullptr;  // room for the range's bytes and a NUL
};

// Stream callback: for StreamIn it fills up to `cb` bytes of `pbBuff` and
// reports the count in *pcb (0: the end); for StreamOut it takes `cb` bytes
// and reports how many it took. A nonzero answer stops the stream and is
// kept in EDITSTREAM::dwError.
typedef DWORD (*EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);
struct EDITSTREAM {
  DWORD_PTR dwCookie = 0;
  DWORD dwError = 0;
  EDITSTREAMCALLBACK pfnCallback = nullptr;
};

// EN_MSGFILTER: a keyboard or mouse message about to reach the control; a
// nonzero result from the parent drops it.
struct MSGFILTER {
  NMHDR nmhdr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// EN_LINK: a mouse message over link text (auto-detected address or text
// with CFE_LINK); `chrg` is the whole link. A nonzero result drops the message.
struct ENLINK {
  NMHDR nmhdr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp = 0;
};

class IOleObject;

// One embedded object as the object interface describes it. `cp` is its
// position (REO_CP_SELECTION on insertion: at the selection, replacing it),
// `sizel` its size in 0.01 mm, `dwUser` the caller's value.
struct REOBJECT {
  DWORD cbStruct = sizeof(REOBJECT);
  LONG cp = 0;
  BYTE clsid[16] = {};
  IOleObject* poleobj = nullptr;
  void* pstg = nullptr;
  void* polesite = nullptr;
  SIZE sizel;
  DWORD dvaspect = DVASPECT_CONTENT;
  DWORD dwFlags = 0;
  DWORD dwUser = 0;
};
