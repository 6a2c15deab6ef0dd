/*
 * Lays out and paints a dialog whose frame comes from pictures. OnInitDialog loads the pieces,
 * works out from their sizes the lines that divide the window into three columns and three rows,
 * and places the two buttons. OnEraseBkgnd then composes the frame from those stored lines each
 * time the background is needed. The buttons and the drag band do their work by posting window
 * messages to the dialog itself.
 */
#include "game/tablebase/BmpDialog.h"

#include <QPainter>

#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif

namespace {

// The font family of the dialogs' text (FF_SWISS).
constexpr BYTE kSwissFamily = 0x20;
// The order must match the Piece enum, because one index picks both the file and the slot: entry 4
// is LeftTop.png and kLeftTop is 4.
const char* const kPieceFiles[] = {"Center.png", "Top.png",   "Bottom.png",   "Left.png",       "LeftTop.png",
                                   "LeftBottom.png", "Right.png", "RightTop.png", "RightBottom.png"};
}  // namespace

CBmpDialog::CBmpDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  OnCommand(IDC_BMPDLG_CLOSE, &CBmpDialog::OnBtnClose);
  OnCommand(IDC_BMPDLG_MIN, &CBmpDialog::OnBtnMin);
  // The kit's paint does not erase by itself; the frame is composed on erase.
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CBmpDialog::~CBmpDialog() = default;

BOOL CBmpDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_font.GetSafeHandle())
    m_font.CreateFont(12, 0, 0, 0, 500, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, kSwissFamily, "宋体");
  m_clrText = RGB(255, 255, 255);

  const std::string folder = static_cast<std::string>(m_strPicPath);
  for (int i = 0; i < kPieces; ++i) {
    // Emptied first, so a file that fails to load leaves a null picture. Its width and height
    // count as 0 in the layout and the painting skips it.
    m_pieces[i] = QImage();
    m_pieces[i].load(plat::GbkToQString(folder + kPieceFiles[i]));
  }
  m_nWidth = m_rcDlg.Width();
  m_nHeight = m_rcDlg.Height();
  m_nDragLimit = m_rcDlg.top + m_pieces[kLeftTop].width();
  m_nLeft = m_pieces[kLeft].width();
  m_nTop = m_pieces[kTop].height();
  // m_nRight and m_nBottom are where the last column and row begin: a 300 wide dialog with a right
  // edge picture of 20 has m_nRight = 280.
  m_nRight = m_nWidth - m_pieces[kRight].width();
  m_nBottom = m_nHeight - m_pieces[kBottom].height();

  m_btnClose.LoadBMP((folder + "BtnClose.png").c_str());
  m_btnClose.CreateBtn(this, IDC_BMPDLG_CLOSE);
  // With the default rectangle, 0 to 300, the close button lands at x = 260 and the minimise
  // button at 233.
  m_btnClose.MoveTo(m_rcDlg.right - 40, m_rcDlg.top + 1);
  m_btnMin.LoadBMP((folder + "BtnMin.png").c_str());
  m_btnMin.CreateBtn(this, IDC_BMPDLG_MIN);
  m_btnMin.MoveTo(m_rcDlg.right - 67, m_rcDlg.top + 1);

  ModifyStyle(WS_CAPTION, WS_MINIMIZEBOX, SWP_FRAMECHANGED);
  MoveWindow(&m_rcDlg);
  // Centring replaces the position just set, so it is the size of m_rcDlg that lasts on screen.
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CBmpDialog::OnEraseBkgnd(CDC* pDC) {
  // The sizes are 0 until OnInitDialog has stored them, so an earlier erase draws nothing.
  if (!pDC || m_nWidth <= 0 || m_nHeight <= 0) return TRUE;
  // The frame is put together off screen and copied in one go, so the half-built layers never
  // show.
  QImage canvas(m_nWidth, m_nHeight, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    const int L = m_nLeft, T = m_nTop, R = m_nRight, B = m_nBottom;
    const int bottomHeight = m_pieces[kBottom].height();
    auto draw = [&](Piece piece, int x, int y, int w, int h) {
      if (!m_pieces[piece].isNull() && w > 0 && h > 0) p.drawImage(QRect(x, y, w, h), m_pieces[piece]);
    };
    draw(kLeftTop, 0, 0, m_pieces[kLeftTop].width(), T);
    // One pixel wider than the gap: with L = 10 and R = 280 it is 271 wide and reaches under the
    // right column. The right-hand pieces must therefore be drawn after the top, centre and bottom
    // ones to cover the overlap.
    draw(kTop, L, 0, R - L + 1, T);
    draw(kRightTop, R, 0, m_pieces[kRightTop].width(), T);
    draw(kLeft, 0, T, m_pieces[kLeft].width(), B - T);
    draw(kCenter, L, T, R - L + 3, B - T);
    draw(kRight, R, T, m_pieces[kRight].width(), B - T);
    draw(kLeftBottom, 0, B, m_pieces[kLeftBottom].width(), bottomHeight);
    draw(kBottom, L, B, R - L + 1, bottomHeight);
    draw(kRightBottom, R, B, m_pieces[kRightBottom].width(), bottomHeight);
  }
  if (QPainter* p = pDC->Painter()) {
    CRect clip;
    pDC->GetClipBox(&clip);
    const QRect area(clip.left, clip.top, clip.Width(), clip.Height());
    p->drawImage(area.topLeft(), canvas, area);
  }
  return TRUE;
}

void CBmpDialog::OnLButtonDown(UINT nFlags, CPoint point) {
  // Passing the press on as one on the caption lets the system run its own window drag, although
  // the dialog has no caption.
  if (point.y <= m_nDragLimit) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(nFlags, point);
}

void CBmpDialog::DrawTextAt(CDC* pDC, int x, int y, CString text) {
  if (!pDC) return;
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  CFont* oldFont = pDC->SelectObject(&m_font);
  const COLORREF oldColour = pDC->SetTextColor(m_clrText);
  pDC->TextOut(x, y, text);
  pDC->SetTextColor(oldColour);
  if (oldFont) pDC->SelectObject(oldFont);
  pDC->SetBkMode(oldMode);
}

// Posted, not sent, so the button's click handling finishes before the dialog starts to close.
void CBmpDialog::OnBtnClose() { PostMessage(WM_CLOSE); }
void CBmpDialog::OnBtnMin() { PostMessage(WM_SYSCOMMAND, SC_MINIMIZE); }
