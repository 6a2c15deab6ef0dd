/*
 * Keeps a plain child window in the control's place: both Create forms leave the control's own
 * arguments unused, and the message filter reports to the window given to SetHWnd.
 */
#include "game/skinui/ShockwaveFlash.h"

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"

IMPLEMENT_DYNCREATE(CShockwaveFlash, CObject)

CShockwaveFlash::CShockwaveFlash() = default;
CShockwaveFlash::~CShockwaveFlash() = default;

CLSID CShockwaveFlash::GetClsid() {
  return CLSID{0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
}

BOOL CShockwaveFlash::Create(LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                             UINT nID, CCreateContext*) {
  // This form clears the notification window, so SetHWnd must follow it; the other form keeps one
  // set earlier.
  m_notify = nullptr;
  CWnd::Create(nullptr, lpszWindowName, dwStyle, rect, pParentWnd, nID);
  return TRUE;
}

BOOL CShockwaveFlash::Create(LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                             CFile*, BOOL, LPCTSTR) {
  CWnd::Create(nullptr, lpszWindowName, dwStyle, rect, pParentWnd, nID);
  return TRUE;
}

CString CShockwaveFlash::GetSwfFilePath() {
  std::string gbk;
  // A failed conversion gives an empty path.
  if (!plat::Utf8ToGbk(plat::ProgramFolder() + "/", gbk)) return CString();
  return CString(gbk.c_str());
}

BOOL CShockwaveFlash::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg) return FALSE;
  if (m_notify) ::PostMessage(m_notify, WM_FLASH_NOTIFY, pMsg->message, 0);
  // The right press is swallowed only after it has been reported.
  if (pMsg->message == WM_RBUTTONDOWN) return TRUE;
  return CWnd::PreTranslateMessage(pMsg);
}
