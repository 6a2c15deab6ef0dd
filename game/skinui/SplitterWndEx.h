// The lobby's splitter: the main window's left tree pane and right pane side
// by side, with light blue bars, a picture button on the bar that asks the
// parent to collapse or restore the left pane, short drags only (their
// distance reported to the parent), a map from column to pane, commands and
// notifications it does not handle passed on to the parent, and the pane
// layout of the hall and of a room. UI thread; the main window owns it, the
// splitter owns its panes and its button.
#pragma once

#include <map>

#include "game/skinui/BmpButton.h"
#include "platform/ui/Splitter.h"

// To the parent (wParam = the splitter's window).
constexpr UINT WM_SPLITTER_COLLAPSE = 0x81F4;   // collapse button, left pane shown
constexpr UINT WM_SPLITTER_EXPAND = 0x81F5;     // collapse button, left pane collapsed
constexpr UINT WM_SPLITTER_SMALLMOVE = 0x81F6;  // lParam: the distance of a short drag
// From the owner; lParam points to one byte, the room kind.
constexpr UINT WM_SPLITTER_JOINROOMOK = 0x83EB;
constexpr UINT WM_SPLITTER_HALLTOROOM = 0x83EC;
constexpr UINT WM_SPLITTER_ROOMTOHALL = 0x83ED;

constexpr UINT IDC_SPLITTER_BUTTON = 5000001;

class CSplitterWndEx : public CSplitterWnd {
  DECLARE_DYNCREATE(CSplitterWndEx)

 public:
  enum BtnState { kLeftShown = 0, kCollapsed = 1 };

  CSplitterWndEx();
  ~CSplitterWndEx() override;

  BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
  void RecalcLayout() override;
  CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr) override;
  void SetActivePane(int row, int col, CWnd* pWnd = nullptr) override;
  int HitTest(CPoint pt) const override;

  // The pane of a column, null when none was made there.
  CWnd* GetSplitterWndInfo(const int& col) const;
  void SetColNum(const int& cols);
  void SetViewSize(const int& col, const int& size);
  ESplitType GetSplitterDrawType() const { return splitBar; }
  void SetSplitterPos(int a, int b, int c, int d);
  void GetSplitterPos(int& a, int& b, int& c, int& d) const;
  void SetSplitterLeftViewMoveX(int x) { m_leftViewMove = x; }
  int GetSplitterLeftViewMoveX() const { return m_leftViewMove; }
  void SetSplitterRightViewMoveX(int x) { m_rightViewMove = x; }
  int GetSplitterRightViewMoveX() const { return m_rightViewMove; }
  int GetSplitterMoveX() const { return m_moveX; }
  BtnState GetThisWndState() const { return m_state; }
  void SetMove(bool allowed) { m_moveAllowed = allowed; }
  void SetBtnCurHit(bool hit) { m_btnHit = hit; }
  // The bar pictures are not used: the bars are drawn in colour.
  void LoadVerticalPic() {}
  CBmpButton& GetCollapseButton() { return m_button; }

  void OnBnClickedBtnPos();

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  int OnCreate() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;
  void OnInvertTracker(const CRect& rect) override;
  void StartTracking(int ht) override;
  void StopTracking(BOOL bAccept) override;

  LRESULT OnMessageJoinRoomOk(WPARAM wParam, LPARAM lParam);
  LRESULT OnMessageHallToRoom(WPARAM wParam, LPARAM lParam);
  LRESULT OnMessageRoomToHall(WPARAM wParam, LPARAM lParam);

  // Puts the collapse button on the bar after column 0.
  void AddSplitterButton();
  // The right-hand limit of a drag: whether a move to `point` is taken.
  bool ProcessSplitterMove(CPoint point);

 private:
  void EnterRoomLayout(LPARAM kind);

  bool m_tracking = false;
  CPoint m_firstPress{0, 0};
  bool m_firstPressed = false;
  CBmpButton m_button;
  BtnState m_state = kLeftShown;
  std::map<int, HWND> m_panes;  // column -> pane (looked up live)
  int m_moveX = 0;
  CPoint m_press{0, 0};
  int m_pos[4] = {0, 0, 0, 0};
  int m_rightViewMove = 0;
  int m_leftViewMove = 0;
  bool m_locked = false;
  bool m_moveAllowed = true;
  bool m_btnHit = false;
  CBitmap m_barPictures[3];
  CObject* m_owned[3] = {nullptr, nullptr, nullptr};
};
