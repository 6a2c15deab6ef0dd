// The game side's skinned message box: a CBaseHallDialog that sizes itself
// to its text, shows a title with an icon, an optional standard icon, an OK
// button or OK and Cancel, and can close itself after a number of seconds
// with a countdown on its OK button. A box whose parent belongs to a game the
// lobby knows (Lobby/game.ini) takes its frame and button pictures from that
// game's module. Callers use DefMessageBox (modal, on the caller's stack)
// and DefUnModleMessageBox (modeless, the box deletes itself once its window
// is gone). UI thread.
#pragma once

#include <list>
#include <string>
#include <utility>

#include "game/skinui/BaseHallDialog.h"
#include "platform/sys/Module.h"

class CMessageBoxDlg : public CBaseHallDialog {
 public:
  explicit CMessageBoxDlg(CWnd* pParent = nullptr);
  ~CMessageBoxDlg() override;

  void SetText(const CString& text) { m_text = text; }
  void SetTitle(const CString& title) { m_title = title; }
  void SetType(UINT type) { m_type = type; }
  void SetSeconds(int seconds) { m_seconds = seconds; }
  // Makes the box modeless: it deletes itself once its window is gone.
  void SetModeless(LPARAM extra) {
    m_modeless = true;
    m_self = this;
    m_extra = extra;
  }

  // The text layout steps: lines at "\n", tabs as four spaces; then the size.
  void StrLogic();
  void InitDate();

  // What the box worked out, for its callers and tests.
  int GetBoxWidth() const { return m_width; }
  int GetBoxHeight() const { return m_height; }
  const CString& GetModuleName() const { return m_moduleName; }
  bool HasMessageIcon() const { return m_iconFlag && m_msgIcon; }
  bool HasCancel() const;
  std::list<std::pair<CString, int>> LinesInOrder() const { return m_lines; }

 protected:
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void LoadDlgPic() override;
  void OnCreateBtns() override;
  bool ProcessBtnOk() override;
  bool ProcessBtnCancle() override;
  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  CString GetDllName() const;
  void LoadMesIcon();
  void OnDrawTitle(CDC* dc);
  void DrawText(CDC* dc, int x, int y, const CString& text, CFont& font, DWORD argb);

  CString m_text;
  CString m_title = "系统消息";
  CString m_gameSkinFolder;
  int m_width = 0;
  int m_height = 0;
  UINT m_type = 0;
  CFont m_textFont;
  CFont m_titleFont;
  DWORD m_textBrush = 0xFF000000;
  DWORD m_titleBrush = 0xFFFFFFFF;
  int m_lineHeight = 0;
  CPoint m_textOrigin;
  CBmpButton m_spareButton;
  CString m_moduleName;
  int m_seconds = 0x7FFFFFFF;
  int m_elapsed = 0;
  CMessageBoxDlg* m_self = nullptr;
  HICON m_titleIcon = nullptr;
  HICON m_msgIcon = nullptr;
  CSize m_msgIconSize{0, 0};
  int m_iconFlag = 1;
  bool m_modeless = false;
  LPARAM m_extra = 0;  // kept for the caller; nothing reads it
  HMODULE m_module = nullptr;
  std::list<std::pair<CString, int>> m_linesByLength;
  std::list<std::pair<CString, int>> m_lines;
};

// Exported under the names game modules look up: "_DefMessageBox" and
// "_DefUnModleMessageBox". A null title, a type of 0 and 0 seconds keep the
// box's defaults. DefMessageBox returns 0 and stores IDOK or IDCANCEL
// through `result` when it is not null; DefUnModleMessageBox returns the
// result of showing the box.
int DefMessageBox(CWnd* parent, const char* text, const char* title, UINT type, int seconds, int* result)
    __asm__("_DefMessageBox");
BOOL DefUnModleMessageBox(CWnd* parent, const char* text, const char* title, UINT type, int seconds, LPARAM extra)
    __asm__("_DefUnModleMessageBox");
