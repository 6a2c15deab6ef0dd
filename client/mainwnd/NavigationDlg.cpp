/*
 * Draws a small child window by hand: a skin picture repeated along the top, then a frame over it.
 * The constructor registers the dialog template, so it is in place before Create looks it up by
 * its id.
 */
#include "client/mainwnd/NavigationDlg.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"

CNavigationDlg::CNavigationDlg(CWnd* owner) : CIMFaceGo(IDD, nullptr), m_pOwner(owner) { RegisterTemplate(); }

void CNavigationDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD;
  t.cx = 202;
  t.cy = 146;
  t.style = WS_CHILD;
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

BOOL CNavigationDlg::Create(CWnd* parent) { return CDialog::Create(IDD, parent); }

BOOL CNavigationDlg::OnInitDialog() { return CIMFaceGo::OnInitDialog(); }

void CNavigationDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CIMImage& strip = CIMImageLink::m_NavigationResource.m_BackPic;
  const int width = strip.GetWidth();
  // A picture of width 0 would never move x on, and the loop would not end.
  if (width > 0) {
    // Copies side by side from the left of the area to paint until its
    // right edge is passed.
    const RECT& area = dc.m_ps.rcPaint;
    for (int x = area.left; x < area.right; x += width) strip.BitBlt(&dc, x, 0, SRCCOPY);
  }
  dc.Draw3dRect(&client, RGB(255, 255, 255), RGB(0, 0, 0));
}
