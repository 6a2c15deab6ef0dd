// The base of every frameless, skinned dialog of the game side: it composes
// its frame from bitmap pieces in an off-screen memory DC, cuts its shaped
// corners out with a window region built from colour-keyed corner pixels,
// carries its own caption buttons (close, minimise, maximise, restore) and an
// optional OK and Cancel button, moves when its body is dragged, resizes
// from eight border zones and maximises to the work area by its own rules.
// Derived dialogs hook in through LoadDlgPic, OnCreateBtns, ProcessBtnOk and
// ProcessBtnCancle. UI thread; the creator owns the object.
#pragma once

#include <memory>

#include "game/skinui/BmpButton.h"
#include "platform/ui/Dialog.h"

// Control ids of the caption and dialog buttons; their clicks arrive as
// WM_COMMAND with the low 16 bits of these ids.
constexpr UINT IDC_BASE_BTN_CLOSE = 70000;
constexpr UINT IDC_BASE_BTN_MIN = 70001;
constexpr UINT IDC_BASE_BTN_MAX = 70002;
constexpr UINT IDC_BASE_BTN_MAXRESTORE = 70003;
constexpr UINT IDC_BASE_BTN_OK = 70004;
constexpr UINT IDC_BASE_BTN_CANCLE = 70005;

class CBaseHallDialog : public CDialog {
 public:
  CBaseHallDialog();
  CBaseHallDialog(UINT nIDTemplate, CWnd* pParent);
  CBaseHallDialog(LPCTSTR lpszTemplateName, CWnd* pParent);
  ~CBaseHallDialog() override;

  int LoadPicForBK(const CString& path, int absolute);
  bool LoadBitMapByID(UINT id);
  void LoadDlgPicture();
  void SetDlgSize(CRect& rect) { m_rcDlg = rect; }
  CRect GetDlgSize() const { return m_rcDlg; }
  void SetTitleRect(const int& right, const int& bottom) { m_rcTitle = CRect(0, 0, right, bottom); }
  void DrawCaptionText(CDC* pDC, int x, int y, const CString& text);
  void SetBtnPos(int closeX, int closeY, int minX, int minY, int maxX, int maxY, int restoreX, int restoreY);
  void SetBtnOkInfo(const int& x, const int& y, bool show);
  void SetBtnCancleInfo(const int& x, const int& y, bool show);
  CRect GetOkSize() const { return m_btnOk.GetRect(); }
  CRect GetCancleSize() const { return m_btnCancle.GetRect(); }
  void HideMin();
  void HideClose();
  void HideMax();
  void MoveBtnMinToBtnMax();
  void SetBtnEnable(DWORD id, BOOL enable);
  HWND GetSafeMinBtnHwnd() const { return m_btnMin.GetSafeHwnd(); }
  HWND GetSafeMaxBtnHwnd() const { return m_btnMax.GetSafeHwnd(); }
  void SetSizeMaxBtn(int use) { m_useMaxBtn = use; }
  void SetDirectMax(int direct) { m_directMax = direct; }
  void SetSkinMode(bool standard) { m_standardFrame = standard; }
  void SetSkinPath(bool set) { m_skinPathSet = set; }
  void SetDlgSkinPath(CString folder) { m_skinFolder = folder; }
  void SetHideBtn(bool hide) { m_hideBtns = hide; }
  void SetDlgProp(DWORD prop) { m_dlgProp = prop; }
  void SetFreshAllBk(bool all) { m_freshAll = all; }
  void SetSplitterWnd(bool splitter) { m_splitter = splitter; }
  // A placed dialog is neither moved nor centred by the base's set-up.
  void SetPlaced(int placed) { m_placed = placed; }
  bool IsSplitterWnd() const { return m_splitter; }
  void SetSplitterWndSize(const int& cx, const int& cy) {
    m_splitterSize[0] = cx;
    m_splitterSize[1] = cy;
  }
  CDC* GetParentDC() { return &m_memDC; }
  CBitmap* GetParentBitMap() { return &m_screenBitmap; }
  void OnErasePink(CDC* pDC, CRect rect);
  void ShowMessageDlg(const CString& text, CRect& rect);
  void DrawPosImage(CBitmap* bitmap, CDC* pDC, CPoint point);
  void DrawRangeOneImage(CBitmap* bitmap, CDC* pDC, CRect rect);
  void DrawRangeImage(CBitmap* bitmap, CDC* pDC, CRect rect);
  void SetImageSize(CBitmap* bitmap, CSize& size);
  CSize& GetBitmapSize(CBitmap& bitmap, CSize& size);
  void LoadSkinBitmap(CBitmap& bitmap, UINT id);
  void LoadSkinBitmap(CBitmap&, CString) {}

  // For tests and derived windows: the window state (0 maximised, 1
  // minimised, 2 normal) and the zone under the mouse.
  int GetWindowState() const { return m_windowState; }
  int GetHoverZone() const { return m_hoverZone; }

  // Message handlers, public so that derived dialogs can call them.
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnPaint() override;
  void OnDestroy() override;
  int OnCreate() override;
  void OnBnClickedBtnClose();
  void OnBnClickedBtnMin();
  void OnBnClickedBtnMax();
  void OnBnClickedBtnMaxRestore();
  void OnBnClickedBtnBaseOk();
  void OnBnClickedBtnBaseCancle();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange*) override {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QWidget* CreateWidget(QWidget* parent) override;
  virtual void LoadDlgPic();
  virtual void OnCreateBtns();
  virtual bool ProcessBtnOk() { return false; }
  virtual bool ProcessBtnCancle() { return false; }

  void InitDCAndBitMap();
  void ReadCtrlPos();
  bool DrawAnotherBkGround(CDC* pDC);

  // Frame pieces 0-8: top-left, top, top-right, left, centre, right,
  // bottom-left, bottom, bottom-right; 9-11 band left, middle, right.
  enum { kPieces = 12 };
  CBitmap m_pieces[kPieces];
  CSize m_pieceSize[kPieces];

  CBmpButton m_btnClose, m_btnMin, m_btnMax, m_btnRestore, m_btnOk, m_btnCancle;
  CRect m_rcDlg{0, 0, 400, 300};
  CRect m_rcTitle{0, 0, 0, 20};

  int m_nMinTrackWidth = 0;
  int m_nMinTrackHeight = 0;
  int m_nMaxTrackWidth = 1024;
  int m_nMaxTrackHeight = 768;

 private:
  void Defaults();
  void Initilize();
  void LoadDlgAnotherPic();
  void ProcessBtnState(const int& state, const CRect& client);
  void Arrange(int state, int cx, int cy);
  void ReFresh();
  int ZoneAt(CPoint point, bool forHover) const;
  bool IsMaximised() const;
  void Compose(CDC* pDC, int w, int h);

  int m_hoverZone = 0;
  int m_pressZone = 0;
  CRect m_rcRestore;
  CPoint m_pressPoint;
  CRect m_rcPressWindow;
  int m_cornerSize = 3;
  int m_borderWidth = 4;
  int m_directMax = 0;
  bool m_standardFrame = true;
  bool m_hideBtns = false;
  DWORD m_dlgProp = 1;
  bool m_splitter = false;
  int m_splitterSize[2] = {0, 0};
  CPoint m_btnPos[4];
  // Caption button offsets: x leftwards from the right edge, y down from the
  // top; close, minimise, maximise, restore. Where the skin file has none:
  // close 25, maximise and restore 47, minimise 69 from the right, 4 down.
  CPoint m_btnOffset[4] = {CPoint(25, 4), CPoint(69, 4), CPoint(47, 4), CPoint(47, 4)};
  int m_useMaxBtn = 1;
  int m_windowState = 2;
  std::unique_ptr<CBitmap> m_png[9];
  CString m_skinFolder = "Lobby/Skins/Skin2/";
  bool m_skinPathSet = false;
  bool m_freshAll = false;
  CDC m_memDC;
  CBitmap m_screenBitmap;
  CBitmap m_background;
  bool m_singlePicture = false;
  bool m_regionPending = true;
  int m_placed = 0;
  CFont m_captionFont;
  COLORREF m_captionColour = RGB(255, 255, 255);
  int m_buttonDown = 0;
  // What SetBtnPos was given last; the size the buttons were last arranged for.
  CPoint m_setPos[4];
  int m_arranged[3] = {-1, -1, -1};
  bool m_maximised = false;
};
