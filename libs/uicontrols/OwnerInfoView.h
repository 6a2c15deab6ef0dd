// COwnerInfoView: the panel at the top of the main window that shows the
// logged-in user: face (grey while offline, with a badge while away or
// invisible), nick, status and number, membership and online-time icons with
// their tips; a click on the face asks the parent for the user's own settings.
// A second layout shows nine labelled game statistics instead of the skinned
// bar. The main window owns it; UI thread only.
#pragma once

#include <cstdint>

#include "client/core/Customface.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ListViews.h"

class COwnerInfoView : public CStatic {
 public:
  // Posted to the parent (wParam 0, lParam 0) when the face is clicked.
  static constexpr UINT WM_OWNER_FACE_CLICK = WM_USER + 1800;
  // Widgetry's bitmap resources of the panel.
  static constexpr UINT IDB_OWNER_STATUS = 2044;  // two 14 x 13 badges: invisible, away
  static constexpr UINT IDB_OWNER_MONEY = 2047;   // four 16 x 16 icons
  static constexpr UINT IDB_OWNER_TIME = 2048;    // three
  static constexpr UINT IDB_OWNER_LEVEL = 2050;   // four
  static constexpr int kTimeLevels = 19;

  COwnerInfoView();
  ~COwnerInfoView() override;

  BOOL Create(CWnd* pParentWnd);
  // layout 0: the skinned bar; any other value: the statistics layout.
  void Init(int width, int height, int layout);
  // Neither overload repaints; the caller invalidates.
  void SetOwnerInfo(BYTE faceIndex, LPCTSTR nick, long userId, uint64_t money, long onlineSeconds, BYTE memberLevel,
                    int status, Customface face);
  void SetOwnerInfo(BYTE faceIndex, LPCTSTR nick, long userId, uint64_t silver, int64_t score, LPCTSTR levelName,
                    UINT games, UINT wins, UINT losses, UINT draws);

  void DrawLevelOrder(CDC* pDC, BYTE memberLevel);
  void DrawTimeOrder(CDC* pDC, int timeLevel);
  void DrawMoneyOrder(CDC* pDC, int moneyLevel);

  // The number of online-time thresholds at or below `hours` (0 to 19).
  static int TimeLevel(unsigned hours);

  BOOL PreTranslateMessage(MSG* pMsg) override;

  // What the panel shows (tests, the main window).
  const CString& GetNickText() const { return m_strNick; }
  const CString& GetNumberText() const { return m_strNumber; }
  const CString& GetStatusText() const { return m_strStatus; }
  const CString& GetScoreText() const { return m_strScore; }
  const CString& GetSilverText() const { return m_strSilver; }
  unsigned GetOnlineHours() const { return m_nOnlineHours; }
  BYTE GetMemberLevel() const { return m_nMemberLevel; }
  int GetStatus() const { return m_nStatus; }
  const CRect& GetFaceRect() const { return m_rcFace; }
  const CToolTipCtrl& GetToolTip() const { return m_ToolTip; }

 protected:
  int OnCreate() override;
  void OnPaint() override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  void OutInfo(int x, int y, LPCTSTR label, LPCTSTR value, COLORREF valueColor, bool bold);
  void ShowTip(const CString& text);
  int ClientRight();

  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nLayout = 0;
  CWnd* m_pNotifyWnd = nullptr;
  CRect m_rcFace;
  int m_nClientWidth = 0;
  int m_nClientHeight = 0;
  BYTE m_nFaceIndex = 0;
  CBitmap m_StatusBitmap;
  int m_nStatus = 1;
  unsigned m_nOnlineHours = 0;
  CString m_strNick;
  CString m_strNumber;
  CString m_strSilver, m_strScore, m_strLevelName, m_strGames, m_strWins, m_strLosses, m_strDraws;
  CString m_strMemberTip;
  CString m_strStatus;
  BYTE m_nMemberLevel = 0;
  CToolTipCtrl m_ToolTip;
  CImageList m_MoneyList;
  CImageList m_TimeList;
  CImageList m_LevelList;
  uint64_t m_nMoney = 0;
  long m_nUserId = 0;
  Customface m_Face;
};
