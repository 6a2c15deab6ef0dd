/*
 * Shows a pop-up grid of face pictures and hands the code of the clicked one, as decimal text, to
 * a callback. Create loads the pictures and the destructor frees them; painting and hit testing
 * both take their cells from FaceRect, so a click lands on the face that is drawn there. A click
 * or Escape only hides the window, so the loaded pictures stay for the next showing.
 */
#include "include/tavolex/SelectEmoteDlg.h"

#include "platform/sys/Path.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/WinConst.h"

namespace {

constexpr int kMaxFaces = 120;

std::string FaceFile(int n) {
  const std::string win = "Share/image/Face/" + std::to_string(n) + ".gif";
  std::string native, gbk;
  if (!plat::NativePath(win, native) || !plat::Utf8ToGbk(native, gbk)) return win;
  return gbk;
}

}  // namespace

CSelectEmoteDlg::CSelectEmoteDlg() = default;

CSelectEmoteDlg::~CSelectEmoteDlg() {
  for (CBitmap* b : m_faces) delete b;
}

BOOL CSelectEmoteDlg::Create(CWnd* parent) {
  if (m_faces.empty()) {
    for (int n = 0; n < kMaxFaces; ++n) {
      auto* b = new CBitmap();
      // The first number that does not load ends the set. If 0 to 41 load and 42 does not, 43 is
      // not tried and there are 42 faces; so a face's index is also its file number.
      if (!b->LoadFromFile(FaceFile(n).c_str())) {
        delete b;
        break;
      }
      m_faces.push_back(b);
    }
  }
  return CreateEx(0, nullptr, "faces", WS_POPUP | WS_BORDER, CRect(0, 0, GetWidth(), GetHeight()), parent, 0);
}

int CSelectEmoteDlg::GetHeight() const {
  // Rounds up so that a part-filled last row counts: were kColumns 10, 41 faces would give (41 +
  // 9) / 10 = 5 rows. No faces still give one row.
  const int rows = std::max<int>(1, (GetFaceCount() + kColumns - 1) / kColumns);
  return rows * kCell + 2;
}

CRect CSelectEmoteDlg::FaceRect(int index) const {
  const int x = 1 + (index % kColumns) * kCell;
  const int y = 1 + (index / kColumns) * kCell;
  return CRect(x, y, x + kCell, y + kCell);
}

void CSelectEmoteDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  for (int i = 0; i < GetFaceCount(); ++i) {
    const CRect cell = FaceRect(i);
    dc.Draw3dRect(&cell, RGB(220, 228, 240), RGB(220, 228, 240));
    const CSize size = m_faces[i]->GetSize();
    CBitmap* old = mem.SelectObject(m_faces[i]);
    const int w = std::min<int>(size.cx, kCell - 4), h = std::min<int>(size.cy, kCell - 4);
    dc.StretchBlt(cell.left + 2, cell.top + 2, w, h, &mem, 0, 0, size.cx, size.cy, SRCCOPY);
    mem.SelectObject(old);
  }
}

void CSelectEmoteDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  CWnd::OnLButtonUp(nFlags, point);
  int chosen = -1;
  for (int i = 0; i < GetFaceCount() && chosen < 0; ++i)
    if (FaceRect(i).PtInRect(point)) chosen = i;
  ShowWindow(SW_HIDE);
  if (chosen >= 0 && m_callback) m_callback(m_context, std::to_string(kFirstFaceCode + chosen).c_str());
}

void CSelectEmoteDlg::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_ESCAPE) {
    ShowWindow(SW_HIDE);
    return;
  }
  CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}
