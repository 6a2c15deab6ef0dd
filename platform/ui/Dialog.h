// Dialogs from templates. A template is a table in code, as a resource script
// gives it: the dialog's caption, rectangle and style, and one row per
// control (id, class, text, rectangle, style), in dialog units. Each
// deliverable registers its templates by number at start-up; CDialog builds
// the window from one, modally (DoModal runs a nested loop and returns the
// code given to EndDialog) or modeless (Create). IDOK and IDCANCEL come from
// the buttons of those ids, Enter and Escape. UI thread; the caller owns the
// CDialog object, which stays readable after its window has gone.
#pragma once

#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

class QEventLoop;

struct DlgItemTemplate {
  int id = 0;
  const char* className = "";  // "Button", "Edit", "Static", "ComboBox", "ListBox", "SysTreeView32" ...
  const char* text = "";       // GBK
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;             // WS_CHILD and WS_VISIBLE are implied
  DWORD exStyle = 0;
  bool hidden = false;         // a control the template keeps invisible
};

struct DlgTemplate {
  UINT id = 0;
  const char* caption = "";
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  const char* className = nullptr;  // null: the standard dialog class "#32770"
  const char* fontFace = nullptr;   // GBK; null: the default dialog font
  int pointSize = 9;
  std::vector<DlgItemTemplate> items;
};

namespace plat::ui {
// Registers (or replaces) a template in a module's table (null: the program's).
// The texts are copied.
void RegisterDialogTemplate(HINSTANCE module, const DlgTemplate& tmpl);
// Dialog units to pixels, with the base units of the dialog font (6 x 12).
RECT DialogUnitsToPixels(int x, int y, int cx, int cy);
// Makes the kit object for a control class name (a CButton for "Button" ...);
// the kit owns it once created. Unknown classes give a plain CWnd.
CWnd* NewControlForClass(const char* className);
}  // namespace plat::ui

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  bool m_bFailed = false;
  int m_idLastControl = 0;
  void Fail() { m_bFailed = true; }
};

// Field exchange between controls and members; on reading, a text that is
// not a number shows a message box and fails the exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);

class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // -1 when the template is missing or the window cannot be made.
  virtual INT_PTR DoModal();
  // Modeless: the window stays until DestroyWindow.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  BOOL CreateIndirect(const DlgTemplate& tmpl, CWnd* pParentWnd = nullptr);
  // Ends a modal loop with `nResult` (hides a modeless dialog).
  void EndDialog(int nResult);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  void SetDefID(UINT nID) { m_defId = nID; }
  DWORD GetDefID() const { return m_defId; }
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void MapDialogRect(LPRECT lpRect) const;
  bool IsModal() const { return m_loop != nullptr; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);

  // The message-map helpers of the same name stay reachable beside the
  // virtual: OnCommand(IDC_X, &CMyDlg::OnX) in a dialog's constructor.
  using CWnd::OnCommand;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QWidget* CreateWidget(QWidget* parent) override;
  void OnWindowReleased() override;

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 private:
  BOOL Build(const DlgTemplate& tmpl, CWnd* pParentWnd, bool modal);
  QEventLoop* m_loop = nullptr;
  int m_nModalResult = -1;
  bool m_ended = false;
  UINT m_defId = IDOK;
  CFont m_font;
};
