/*
 * Paints a dialog and its static controls from the shared skin tables of CIMImageLink, and moves
 * or measures windows that may not exist. OnPaint covers the whole client area through
 * DrawBackFace, while OnControlColor answers the colour message that the constructor binds to it.
 * Both read the tables at the moment they are called, so the tables have to be filled before the
 * dialog first paints.
 */
#include "libs/uicontrols/IMFaceGo.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Resources.h"

CIMFaceGo::CIMFaceGo(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {
  OnMessage(WM_CTLCOLORSTATIC, &CIMFaceGo::OnControlColor);
}

BOOL CIMFaceGo::OnInitDialog() {
  CDialog::OnInitDialog();
  // Resources are looked up in the running program from here on.
  AfxSetResourceHandle(AfxGetInstanceHandle());
  return TRUE;
}

void CIMFaceGo::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  DrawBackFace(&dc, 0, 0, r.Width(), r.Height(), TRUE);
}

void CIMFaceGo::DrawBackFace(CDC* pDC, int x, int y, int cx, int cy, BOOL stretch) {
  if (!pDC) return;
  if (!stretch) {
    pDC->FillSolidRect(x, y, cx, cy, CIMImageLink::m_MainRoomResource.m_crMainColor);
    return;
  }
  // The helper's lock lasts until the method returns, so the picture is loaded before its size is
  // read and `picture` stays valid through the blit.
  CIMImageHelper back(&CIMImageLink::m_TabResource.m_BackPic);
  ATL::CImage* picture = back.GetImage();
  if (!picture || picture->IsNull()) return;  // a missing picture draws nothing
  // Drawn from the picture's own context, which a skin picture keeps with its
  // bitmap selected: a bitmap is drawn from one context at a time.
  HDC source = picture->GetDC();
  pDC->StretchBlt(x, y, cx, cy, CDC::FromHandle(source), 0, 0, back.GetWidth(), back.GetHeight(), SRCCOPY);
  picture->ReleaseDC();
}

LRESULT CIMFaceGo::OnControlColor(WPARAM wParam, LPARAM) {
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  const CAFCDialogResource& skin = CIMImageLink::m_DialogResource;
  if (dc) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(skin.m_crControlText);
    dc->SetBkColor(skin.m_crControlBack);
  }
  // The skin table keeps owning the brush; only its handle is passed on to paint with.
  return reinterpret_cast<LRESULT>(skin.m_BackBrush.m_hObject);
}

BOOL CIMFaceGo::SafeMoveWindow(UINT nID, int x, int y, int cx, int cy) {
  return SafeMoveWindow(GetDlgItem(static_cast<int>(nID)), x, y, cx, cy);
}

BOOL CIMFaceGo::SafeMoveWindow(CWnd* pWnd, int x, int y, int cx, int cy) {
  if (!pWnd || !pWnd->IsWindow()) return FALSE;
  // A size of 200 by 0 becomes 0 by 0, but the window still moves to x, y.
  if (cx < 1 || cy < 1) cx = cy = 0;
  pWnd->MoveWindow(x, y, cx, cy, TRUE);
  return TRUE;
}

BOOL CIMFaceGo::SafeGetClientRect(UINT nID, CRect& rect) {
  return SafeGetClientRect(GetDlgItem(static_cast<int>(nID)), rect);
}

BOOL CIMFaceGo::SafeGetClientRect(CWnd* pWnd, CRect& rect) {
  if (!pWnd || !pWnd->IsWindow()) {
    rect = CRect();
    return FALSE;
  }
  pWnd->GetClientRect(&rect);
  return TRUE;
}
