// The list controls of the room's three member panes. Each row is one member
// whose values sit as decimal text in nine one-pixel columns beside the
// nickname; the controls paint every row themselves from those texts (role,
// level, money and state pictures, the member's face, the nickname in the
// colour of the member's standing) and show a hover tip with the member's
// titles, so they depend on no record type.
// `CListCtrlEx` serves the member list and the manager list, `CListCtrlMic`
// the microphone queue (the queue position in front, no role pictures).
// UI thread only; the pane that holds the control owns it.
#pragma once

#include <cstdint>

#include "platform/ui/ListViews.h"
#include "platform/ui/String.h"
#include "platform/wintypes.h"

class CCustomFace;

#ifndef LVS_EX_UNDERLINEHOT
#define LVS_EX_UNDERLINEHOT 0x00000800
#endif

namespace IMPTPChat {

// The columns of a member row.
enum MemberColumn : int {
  MEMBER_COL_NAME = 0,
  MEMBER_COL_UIN,
  MEMBER_COL_FACE,
  MEMBER_COL_FLAG,
  MEMBER_COL_RANK,
  MEMBER_COL_MONEY,
  MEMBER_COL_LEVEL,
  MEMBER_COL_VIP,
  MEMBER_COL_RICH,
  MEMBER_COL_STATUS,
  MEMBER_COLUMN_COUNT
};

// Picture strips of the lists (16 x 16 pictures on magenta).
constexpr UINT IDB_MEMBER_STATE = 8281;  // three state pictures
constexpr UINT IDB_MEMBER_ROLE = 8225;   // 0 owner, 1 manager
constexpr UINT IDB_MEMBER_MONEY = 8217;  // seven money tiers
constexpr UINT IDB_MEMBER_LEVEL = 8290;  // 0-2 levels 1-3, 3 the rich mark

// The three status sections of the host's face list: face + status * 84.
constexpr int kFacesPerStatus = 84;

// Name colours (0x00BBGGRR).
constexpr COLORREF kRichNameColour = 0xFF008B;
constexpr COLORREF kVipNameColour = 0xFF0000;
constexpr COLORREF kLevelNameColour = 0x3737FF;
constexpr COLORREF kHighLevelNameColour = 0xFF0080;
constexpr COLORREF kRankNameColour = 0xFF0000;
constexpr COLORREF kAwayNameColour = 0xB3B3B3;

// Money tier 1..7 of a balance, 0 for none.
int MoneyTier(uint64_t money);
// The level picture of a row: 3 for a rich order in 1..10, else level - 1
// for levels 1..3, else -1 (none).
int LevelPicture(int level, int richOrder);
// The nickname's colour. A member who is away (status not 0) is grey where
// he would otherwise get the plain window-text colour; rich order, VIP and
// level colours win over that, and a rank above 1 wins over everything.
COLORREF MemberNameColour(int richOrder, int vip, int level, int rank, DWORD status, COLORREF windowText);
// "%s(%d)" of nickname and uin, with the titles " 大款", " 管理"/" 室主" and
// the member level when `titles` is set.
CString MemberTipText(const CString& name, DWORD uin, int rank, int level, int richOrder, bool titles);

class CMemberListCtrlBase : public CListCtrl {
 public:
  CMemberListCtrlBase();
  ~CMemberListCtrlBase() override;

  // Relays every message to the tip once the window exists.
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CToolTipCtrl& Tip() { return m_Tip; }
  DWORD TipUin() const { return m_TipUin; }

  CImageList m_StatePictures;
  CImageList m_RolePictures;
  CImageList m_MoneyPictures;
  CImageList m_LevelPictures;
  COLORREF m_NameColour = 0;
  COLORREF m_WindowColour;
  COLORREF m_HighlightTextColour;
  COLORREF m_HighlightColour;

 protected:
  void PreSubclassWindow() override;
  int OnCreate() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;

  // Column 0 of a row, in the cell already filled and shrunk.
  virtual void DrawMemberCell(CDC* pDC, int item, const CRect& cell, bool selected) = 0;
  // Whether the tip names the member's titles.
  virtual bool TipWithTitles() const = 0;

  int ColumnValue(int item, int column) const;
  uint64_t ColumnValue64(int item, int column) const;
  // Picture `index` of `list` at (x, y); nothing for a negative index.
  void DrawPicture(CDC* pDC, CImageList& list, int index, int x, int y);
  // The member's face at (x, y): his avatar when the room has its files,
  // else the stock face of the host's list.
  void DrawFace(CDC* pDC, int x, int y, DWORD uin, DWORD status, int faceImage);
  // Money picture for levels of 1 and more.
  void DrawMoney(CDC* pDC, int x, int y, int level, uint64_t money);
  // The "%s(%s)" text moved right by `x`, in the name colour of the row.
  void DrawName(CDC* pDC, int item, const CRect& cell, int x, bool selected);

 private:
  LRESULT OnReflectedNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW* cd);
  void CreateTip();

  CToolTipCtrl m_Tip;
  DWORD m_TipUin = 0;
};

// The member list's and the manager list's control.
class CListCtrlEx : public CMemberListCtrlBase {
 public:
  CListCtrlEx();

  DWORD m_RoomType = 0;     // 1 or 2, set by the room window
  DWORD m_TypeOneFlag = 0;  // 1: role pictures are drawn (type-1 rooms, the manager list)

 protected:
  void DrawMemberCell(CDC* pDC, int item, const CRect& cell, bool selected) override;
  bool TipWithTitles() const override { return true; }
};

// The microphone queue's control: the queue position in front of each row.
class CListCtrlMic : public CMemberListCtrlBase {
 public:
  CListCtrlMic();

 protected:
  void DrawMemberCell(CDC* pDC, int item, const CRect& cell, bool selected) override;
  bool TipWithTitles() const override { return false; }
};

}  // namespace IMPTPChat
