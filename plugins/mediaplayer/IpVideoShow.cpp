/*
 * A child window that shows a video picture with a caption, a level meter, a button and a tool
 * bar, drawn from a skin or plainly. Layout computes the rectangles and OnReloadSkin may replace
 * them with the skin's; painting and mouse handling both rely on them. OnPaint draws the
 * background through OnEraseBkgnd, then the newest frame, the meter and a held button. Video
 * messages go to m_frame, while audio messages only store a level and invalidate the meter. The
 * skin item is held in m_hSkin and released before another is fetched.
 */
#include "plugins/mediaplayer/IpVideoShow.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/uicontrols/IMMemDC.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Input.h"
#include "plugins/mediaplayer/SkinRegionHelper.h"

namespace Cinemon {

namespace {

// The skin's values: the rectangles of the video area, level meter, caption,
// button and tool bar, in this order; the background and the button's normal
// and pressed pictures.
constexpr const char* kRectKeys[] = {"w1", "w2", "w3", "w4", "w5"};
constexpr const char* kBackground = "b1";
constexpr const char* kButtonNormal = "b10";
constexpr const char* kButtonPressed = "b11";
// The skin part whose region the window takes.
constexpr const char* kRegionPart = "SkinSingle_image";
// Images of the image list: the button's two, then the tool bar's.
constexpr int kImageButton = 0;
constexpr int kImageButtonPressed = 1;
constexpr int kImageToolFirst = 3;
constexpr int kImageToolLast = 8;
// The largest peak a 16-bit sample can have, for the level in percent.
constexpr WPARAM kFullScale = 32768;

}  // namespace

CIpVideoShow::CIpVideoShow() {
  OnMessage(WM_AVIO_VIDEO, &CIpVideoShow::OnVideoFrame);
  OnMessage(WM_AVIO_AUDIO, &CIpVideoShow::OnAudioLevel);
  OnMessage(WM_VIDEOSHOW_RELOADSKIN, &CIpVideoShow::OnReloadSkin);
}

CIpVideoShow::~CIpVideoShow() {
  // Destroyed here, while the object is still a CIpVideoShow, so that this class's OnDestroy can
  // run. ReleaseSkin may follow it because it clears the handle.
  if (GetSafeHwnd()) DestroyWindow();
  ReleaseSkin();
}

void CIpVideoShow::ReleaseSkin() {
  if (m_hSkin) VernizoReleaseItem(m_hSkin);
  m_hSkin = nullptr;
}

// Fetches the item but neither reads its rectangles nor repaints; OnReloadSkin does both.
void CIpVideoShow::SetSkin(const char* partName, int useSkin) {
  m_strSkin = partName ? partName : "";
  m_bUseSkin = useSkin;
  ReleaseSkin();
  m_hSkin = VernizoGetItem(m_strSkin.c_str());
}

void CIpVideoShow::LoadDefaultPicture(int face) {
  std::string root;
  IMBase* host = IMBase::GetIMInstance();
  // Without a host or the setting, paths start at the current folder. The root must end with a
  // separator, as the folder names are appended directly.
  if (!host || !host->GetConfigString("ROOTDIR", &root)) root = ".\\";
  std::string file;
  if (face == -1) {
    file = root + "avchat\\defpic\\default.bmp";
  } else {
    const std::string folder = root + "avchat\\pic";
    // Faces count from 0 and files from 1, so face 0 loads 1.bmp.
    file = folder + "\\" + std::to_string(face + 1) + ".bmp";
  }
  m_strPictureFile = file;
  m_Picture.Load(file.c_str());
}

BOOL CIpVideoShow::Create(const RECT& rect, CWnd* pParent, UINT nID) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, pParent, nID);
}

void CIpVideoShow::SetInfo(int value1, int value2, DWORD uin, const char* caption, int toolbarState) {
  m_nValue1 = value1;
  m_nValue2 = value2;
  m_dwUin = uin;
  m_strCaption = caption ? caption : "";
  // Only the first tool bar state is set here; the second keeps its value.
  m_nToolbarState[0] = toolbarState;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

// Heights are fixed from the top, down to 182 for the tool bar, and a taller client leaves the
// rest empty. Video and meter are centred, the caption keeps to the left edge, the button to the
// right, and the tool bar spans the width.
void CIpVideoShow::Layout() {
  GetClientRect(&m_rcClient);
  const int L = m_rcClient.left;
  const int R = m_rcClient.right;
  // A client narrower than the video area puts its left edge outside.
  const int a = (m_rcClient.Width() - kVideoWidth) / 2;
  m_rcCaption = CRect(L + 5, 2, L + 90, 22);
  m_rcVideo = CRect(a, 24, a + kVideoWidth, 146);
  m_rcLevel = CRect(a, 148, a + kVideoWidth, 158);
  m_rcButton = CRect(R - 28, 164, R - 12, 180);
  m_rcToolbar = CRect(L + 2, 162, R - 2, 182);
}

// Reads exactly four decimal numbers separated by commas, with blanks allowed around them, as in
// "5, 24,165,146". The rectangle is assigned only after the whole text has passed, so an empty or
// malformed value keeps the one already there.
bool CIpVideoShow::ParseRect(const char* text, CRect& rect) {
  if (!text) return false;
  long v[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    // strtol would itself skip line breaks and other white space; this check lets only a sign or
    // digit through.
    if (!(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9'))) return false;
    char* end = nullptr;
    errno = 0;
    v[i] = std::strtol(p, &end, 10);
    // The range test matters where long has 64 bits; where it has 32, ERANGE reports the overflow.
    if (end == p || errno == ERANGE || v[i] < INT32_MIN || v[i] > INT32_MAX) return false;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (i < 3) {
      if (*p != ',') return false;
      ++p;
    }
  }
  if (*p != '\0') return false;
  rect = CRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
  return true;
}

// Asked anew at each paint, so growing the window beyond the background picture switches it to
// plain drawing.
bool CIpVideoShow::PaintsWithSkin() const {
  if (!m_bUseSkin || !m_hSkin) return false;
  int kind = 0;
  RECT image{};
  RECT margins{};
  if (!VernizoGetImageInfo(m_hSkin, kBackground, &kind, &image, &margins)) return false;
  // The background is drawn over the whole client: a smaller picture (a
  // glyph of another window's part) would be stretched out of shape.
  return image.right - image.left >= m_rcClient.Width() && image.bottom - image.top >= m_rcClient.Height();
}

int CIpVideoShow::OnCreate() {
  const int result = CWnd::OnCreate();
  Layout();
  if (m_bUseSkin) VernizoSkinWindow(m_hWnd, 0);
  return result;
}

void CIpVideoShow::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // This also overwrites rectangles taken from the skin, until the next OnReloadSkin.
  Layout();
  // After a successful call the region belongs to the system and must not be used or deleted here.
  SetWindowRgn(CSkinRegionHelper::GetInstance()->MakeWindowRegion(kRegionPart, m_rcClient), TRUE);
}

void CIpVideoShow::OnDestroy() {
  CWnd::OnDestroy();
  VernizoUnskinWindow(m_hWnd);
  ReleaseSkin();
}

LRESULT CIpVideoShow::OnReloadSkin(WPARAM, LPARAM) {
  ReleaseSkin();
  m_hSkin = VernizoGetItem(m_strSkin.c_str());
  if (m_hSkin) {
    // The order must match kRectKeys, since one index serves both.
    CRect* rects[] = {&m_rcVideo, &m_rcLevel, &m_rcCaption, &m_rcButton, &m_rcToolbar};
    for (int i = 0; i < 5; ++i) {
      // A key the part lacks leaves the buffer alone: it starts empty.
      char value[51] = {};
      // One less than the buffer, so the last byte stays zero and ends the text.
      int capacity = 50;
      VernizoGetText(m_hSkin, kRectKeys[i], value, &capacity);
      ParseRect(value, *rects[i]);
    }
    // Whether the item was found decides the flag, whatever SetSkin was given.
    m_bUseSkin = 1;
  } else {
    m_bUseSkin = 0;
  }
  Invalidate(TRUE);
  UpdateWindow();
  return 0;
}

void CIpVideoShow::DrawSkinImage(CDC* pDC, const char* key, const CRect& rect) {
  int kind = 0;
  RECT image{};
  RECT margins{};
  VernizoGetImageInfo(m_hSkin, key, &kind, &image, &margins);
  if (VernizoIsAlphaKind(kind)) {
    VernizoDrawImageAlpha(m_hSkin, key, pDC->GetSafeHdc(), &rect);
  } else {
    VernizoDrawImage(m_hSkin, key, pDC->GetSafeHdc(), &rect);
  }
}

void CIpVideoShow::PaintCaption(CDC* pDC) {
  CFont* oldFont = pDC->GetCurrentFont();
  pDC->SelectStockObject(DEFAULT_GUI_FONT);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(m_crText);
  CRect text = m_rcCaption;
  pDC->DrawText(m_strCaption.c_str(), static_cast<int>(m_strCaption.size()), &text,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
  if (oldFont) pDC->SelectObject(oldFont);
}

void CIpVideoShow::PaintLevel(CDC* pDC) {
  const int w = (m_rcLevel.Width() - 2) / kSegments;
  // A meter too narrow for one pixel per segment is not drawn.
  if (w <= 0) return;
  CPen outline(PS_SOLID, 1, kLevelOutline);
  CBrush on(kLevelOn);
  CBrush off(kLevelOff);
  CPen* oldPen = pDC->SelectObject(&outline);
  CBrush* oldBrush = pDC->SelectObject(&off);
  // Rounded down: a level below 100 / kSegments lights nothing, and 100 lights all segments.
  const int filled = m_nLevel * kSegments / 100;
  for (int i = 0; i < kSegments; ++i) {
    pDC->SelectObject(i < filled ? &on : &off);
    // The right edge is exclusive: one pixel stays free between segments.
    pDC->RoundRect(m_rcLevel.left + 1 + i * w, m_rcLevel.top + 1, m_rcLevel.left + i * w + w, m_rcLevel.bottom - 1, 1,
                   2);
  }
  // The local pen and brushes must be out of the device context before they are destroyed at the
  // end of the method.
  pDC->SelectObject(oldBrush);
  pDC->SelectObject(oldPen);
}

void CIpVideoShow::PaintButton(CDC* pDC, bool pressed) {
  if (PaintsWithSkin()) {
    DrawSkinImage(pDC, pressed ? kButtonPressed : kButtonNormal, m_rcButton);
  } else if (m_pImages) {
    m_pImages->Draw(pDC, pressed ? kImageButtonPressed : kImageButton,
                    CPoint(m_rcButton.left + 2, m_rcButton.top + 2), ILD_NORMAL);
  }
}

void CIpVideoShow::PaintSkinned(CDC* pDC) {
  DrawSkinImage(pDC, kBackground, m_rcClient);
  m_Picture.Render(pDC, m_rcVideo.left - 1, m_rcVideo.top + 1, m_rcVideo.Width(), m_rcVideo.Height());
  if (m_bShowCaption) PaintCaption(pDC);
  if (m_bShowLevel) PaintLevel(pDC);
}

// Takes its picture from m_pBitmap, not from m_Picture as the skinned drawing does. For the meter
// it draws only the frame; OnPaint adds the segments.
void CIpVideoShow::PaintPlain(CDC* pDC) {
  pDC->FillSolidRect(&m_rcClient, m_crBack);
  CBrush frame(m_crFrame);
  if (m_bShowCaption) {
    pDC->FrameRect(&m_rcCaption, &frame);
    PaintCaption(pDC);
  }
  if (m_bShowButton) {
    pDC->FrameRect(&m_rcButton, &frame);
    if (m_pImages) m_pImages->Draw(pDC, kImageButton, CPoint(m_rcButton.left + 2, m_rcButton.top + 2), ILD_NORMAL);
  }
  if (m_pBitmap && m_pBitmap->GetSafeHandle()) {
    CDC picture;
    picture.CreateCompatibleDC(pDC);
    CBitmap* old = picture.SelectObject(m_pBitmap);
    const CSize size = m_pBitmap->GetSize();
    const int oldMode = pDC->SetStretchBltMode(HALFTONE);
    pDC->StretchBlt(m_rcVideo.left, m_rcVideo.top, m_rcVideo.Width(), m_rcVideo.Height(), &picture, 0, 0, size.cx,
                    size.cy, SRCCOPY);
    if (oldMode) pDC->SetStretchBltMode(oldMode);
    // The bitmap is not owned by this method and can be selected into only one device context at a
    // time, so it is put back before picture goes away.
    picture.SelectObject(old);
  }
  if (m_bShowToolbar) {
    pDC->FrameRect(&m_rcToolbar, &frame);
    if (m_pImages) {
      // The first and last images are fixed, and each middle one is picked by its state: a first
      // state of 1 shows image 5, 0 shows image 4. They stand 20 pixels apart.
      const int images[] = {kImageToolFirst, m_nToolbarState[0] ? 5 : 4, m_nToolbarState[1] ? 7 : 6, kImageToolLast};
      for (int i = 0; i < 4; ++i)
        m_pImages->Draw(pDC, images[i], CPoint(m_rcToolbar.left + 2 + i * 20, m_rcToolbar.top + 2), ILD_NORMAL);
    }
  }
  if (m_bShowLevel) pDC->FrameRect(&m_rcLevel, &frame);
}

BOOL CIpVideoShow::OnEraseBkgnd(CDC* pDC) {
  IM_CMemDC mem(pDC, &m_rcClient);
  if (PaintsWithSkin()) {
    PaintSkinned(mem);
  } else {
    PaintPlain(mem);
  }
  // Tells the system that the background is done and needs no further erasing.
  return TRUE;
}

void CIpVideoShow::OnPaint() {
  CPaintDC dc(this);
  // Every paint starts from the background; the newest frame, the meter and
  // a held button go over it.
  OnEraseBkgnd(&dc);
  m_frame.Draw(&dc, m_rcVideo);
  if (m_bShowLevel) PaintLevel(&dc);
  if (m_bButtonPressed) PaintButton(&dc, true);
}

LRESULT CIpVideoShow::OnVideoFrame(WPARAM wParam, LPARAM lParam) {
  return m_frame.OnVideoMessage(this, m_rcVideo, wParam, lParam);
}

LRESULT CIpVideoShow::OnAudioLevel(WPARAM wParam, LPARAM lParam) {
  // A message with lParam 0 leaves the shown level as it is.
  if (!m_bShowLevel || lParam == 0) return 0;
  // wParam is the frame's peak sample whoever sent it; lParam is not read.
  const WPARAM peak = std::min<WPARAM>(wParam, kFullScale);
  // A peak of 16384 gives 50 percent; the limit above keeps the result at 100 or less.
  DrawLevel(static_cast<int>(peak * 100 / kFullScale));
  return 0;
}

void CIpVideoShow::DrawLevel(int percent) {
  m_nLevel = std::clamp(percent, 0, 100);
  // Only the meter's area is invalidated, so frequent levels do not repaint the whole window.
  // Before the window exists the level is just stored.
  if (GetSafeHwnd()) InvalidateRect(&m_rcLevel, FALSE);
}

void CIpVideoShow::OnMouseMove(UINT nFlags, CPoint point) {
  // While a mouse button is held the hover state is frozen; OnLButtonUp works it out again.
  if (!m_bHeld) m_bHover = m_rcButton.PtInRect(point) ? 1 : 0;
  CWnd::OnMouseMove(nFlags, point);
}

void CIpVideoShow::OnLButtonDown(UINT nFlags, CPoint point) {
  // With the capture, the button-up message arrives even when the mouse has left the window, so
  // the held state can end.
  SetCapture();
  m_bHeld = 1;
  if (m_bShowButton && m_rcButton.PtInRect(point)) {
    CClientDC dc(this);
    PaintButton(&dc, true);
    // The picture was drawn directly just now; the flag makes later paints draw it again until the
    // button is released.
    m_bButtonPressed = 1;
  }
  CWnd::OnLButtonDown(nFlags, point);
}

void CIpVideoShow::OnLButtonUp(UINT nFlags, CPoint point) {
  ::ReleaseCapture();
  m_bHeld = 0;
  m_bHover = m_rcButton.PtInRect(point) ? 1 : 0;
  if (m_bButtonPressed) {
    // Wherever the button comes up, the button shows its normal picture.
    m_bButtonPressed = 0;
    CClientDC dc(this);
    PaintButton(&dc, false);
  }
  CWnd::OnLButtonUp(nFlags, point);
}

}  // namespace Cinemon
