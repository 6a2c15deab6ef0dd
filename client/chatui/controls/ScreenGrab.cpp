/*
 * Photographs the screen, has the user mark a rectangle on the picture and copies that part into a
 * new bitmap. The photograph and the rectangle stay in the object between the steps, so
 * CutSelection works on whatever SelectRegion left there. The JPEG writer at the end uses none of
 * that state.
 */
#include "client/chatui/controls/ScreenGrab.h"

#include <algorithm>
#include <cstdlib>

#include "platform/sys/Path.h"
#include "platform/ui/Dib.h"

CScreenGrab::CScreenGrab() = default;

CScreenGrab::~CScreenGrab() {
  if (m_hScreen) DeleteObject(m_hScreen);
}

HBITMAP CScreenGrab::CaptureScreen() {
  CDC display;
  if (!display.CreateDC("DISPLAY", nullptr, nullptr, nullptr)) return nullptr;
  const int width = display.GetDeviceCaps(HORZRES);
  const int height = display.GetDeviceCaps(VERTRES);
  CDC memory;
  memory.CreateCompatibleDC(&display);
  CBitmap shot;
  if (width <= 0 || height <= 0 || !shot.CreateCompatibleBitmap(&display, width, height)) return nullptr;
  CBitmap* old = memory.SelectObject(&shot);
  memory.BitBlt(0, 0, width, height, &display, 0, 0, SRCCOPY);
  memory.SelectObject(old);
  memory.DeleteDC();
  display.DeleteDC();

  // The previous photograph is freed only now, so a capture that fails above leaves it in place.
  if (m_hScreen) DeleteObject(m_hScreen);
  m_hScreen = static_cast<HBITMAP>(shot.Detach());
  return m_hScreen;
}

void CScreenGrab::SelectRegion(CWnd* pOwner) {
  CaptureScreen();
  CStationView view(nullptr);
  view.m_pOwner = pOwner;
  view.m_pOutput = &m_rcSelect;
  view.m_hScreen = m_hScreen;
  view.DoModal();
}

HBITMAP CScreenGrab::CutSelection(CDC* pDC) {
  const RECT& r = m_rcSelect;
  if (!m_hScreen || r.right == r.left || r.bottom == r.top) return nullptr;
  // A drag from (300,200) back to (100,50) gives x 100, y 50, width 200 and height 150.
  const int x = std::min(r.left, r.right);
  const int y = std::min(r.top, r.bottom);
  const int width = std::abs(r.right - r.left);
  const int height = std::abs(r.bottom - r.top);

  CDC source;
  source.CreateCompatibleDC(pDC);
  CDC target;
  target.CreateCompatibleDC(&source);
  HGDIOBJ oldSource = source.SelectObject(m_hScreen);
  CBitmap cut;
  // Made while the photograph is selected into the source: a fresh memory DC holds a monochrome
  // bitmap, and the cut would be monochrome too.
  cut.CreateCompatibleBitmap(&source, width, height);
  CBitmap* oldTarget = target.SelectObject(&cut);
  target.BitBlt(0, 0, width, height, &source, x, y, SRCCOPY);
  target.SelectObject(oldTarget);
  source.SelectObject(oldSource);
  return static_cast<HBITMAP>(cut.Detach());
}

int SaveImageAsJpeg(CCutImage& image, const CString& path, const CString& folder) {
  if (!image.IsValid() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return 0;
  if (!image.IsGrayScale()) image.IncreaseBpp24();
  if (!plat::CreateDirectories(static_cast<const char*>(folder))) return 0;
  return image.SaveJpeg(path, 70) ? 1 : 0;
}
