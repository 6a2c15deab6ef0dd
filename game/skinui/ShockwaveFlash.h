// The window that would host the Flash control on the game side. The control
// cannot run here: Create makes an empty placeholder child of the same
// place and id. The message filter posts every message routed through it to
// a notification window and keeps right clicks from the control.
// UI thread; the creator owns the object.
#pragma once

#include "platform/com/Com.h"
#include "platform/ui/Archive.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/Wnd.h"

struct CCreateContext;

// Posted to the notification window with wParam = the message's identifier.
constexpr UINT WM_FLASH_NOTIFY = 0x89C4;

class CShockwaveFlash : public CWnd, public CObject {
  DECLARE_DYNCREATE(CShockwaveFlash)

 public:
  CShockwaveFlash();
  ~CShockwaveFlash() override;

  static CLSID GetClsid();
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext* pContext);
  BOOL Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, CFile* pPersist,
              BOOL bStorage, LPCTSTR bstrLicKey);
  void SetHWnd(HWND hWnd) { m_notify = hWnd; }
  // The program's folder (GBK) with its trailing separator.
  CString GetSwfFilePath();
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  using CWnd::Create;
  HWND m_notify = nullptr;
};
