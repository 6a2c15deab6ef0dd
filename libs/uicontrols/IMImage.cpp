/*
 * Loads pictures on demand by counting locks and draws them through their own memory context.
 * CIMImage stores a description of its source; the first lock turns it into a picture from a file,
 * a module resource or a skin item, and an unlock only lowers the count. CIMImageHelper takes one
 * lock when opened and gives it back when closed, forwarding calls in between. The drawing
 * overloads end in WithSource, which brackets the blits with GetDC and ReleaseDC. The skin path
 * also keeps one context held, which has to be released before the picture is destroyed or
 * replaced.
 */
#include "libs/uicontrols/IMImage.h"

#include <cstring>

#include "include/vernizo/Vernizo.h"
#include "platform/ui/MessageBox.h"

namespace {

std::string Text(LPCTSTR s) { return s ? std::string(s) : std::string(); }

// The picture of `image` drawn into `pDC` by `blit`, with the picture's
// memory context as the source; 0 for a null target or no picture.
template <class Blit>
BOOL WithSource(const ATL::CImage& image, CDC* pDC, Blit blit) {
  if (!pDC || image.IsNull()) return 0;
  HDC src = image.GetDC();
  const BOOL done = blit(CDC::FromHandle(src));
  image.ReleaseDC();
  return done;
}

// Margins are thicknesses, not coordinates. With a 30 by 30 source, margins of 10 and a 100 by 50
// target at 0,0, the middle takes 10 by 10 pixels from 10,10 and spreads them over 80 by 30 at
// 10,10, while the top-right corner goes unscaled from 20,0 to 90,0. The target has to be at least
// L + R wide and T + B high, or the stretched sizes turn negative.
int NineGrid(const ATL::CImage& image, CDC* pDC, const CRect& d, const CRect& src, const CRect& m, DWORD rop) {
  if (!pDC) return 1;
  const int W = src.Width();
  const int H = src.Height();
  const int L = m.left, T = m.top, R = m.right, B = m.bottom;
  const int dw = d.Width(), dh = d.Height();
  struct Piece {
    int x, y, w, h, sx, sy, sw, sh;
  };
  const Piece pieces[9] = {
      {d.left + L, d.top + T, dw - L - R, dh - T - B, L, T, W - L - R, H - T - B},  // middle
      {d.left, d.top, L, T, 0, 0, L, T},                                          // top-left
      {d.right - R, d.top, R, T, W - R, 0, R, T},                                 // top-right
      {d.left, d.bottom - B, L, B, 0, H - B, L, B},                               // bottom-left
      {d.right - R, d.bottom - B, R, B, W - R, H - B, R, B},                      // bottom-right
      {d.left + L, d.top, dw - R - L, T, L, 0, W - R - L, T},                     // top edge
      {d.left, d.top + T, L, dh - T - B, 0, T, L, H - T - B},                     // left edge
      {d.right - R, d.top + T, R, dh - T - B, W - R, T, R, H - T - B},            // right edge
      {d.left + L, d.bottom - B, dw - R - L, B, L, H - B, W - R - L, B},          // bottom edge
  };
  WithSource(image, pDC, [&](CDC* s) {
    for (const Piece& p : pieces) pDC->StretchBlt(p.x, p.y, p.w, p.h, s, p.sx, p.sy, p.sw, p.sh, rop);
    return TRUE;
  });
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- CIMImage

CIMImage::CIMImage(HINSTANCE module, UINT resourceId, LPCTSTR fileName, LPCTSTR itemName, LPCTSTR key, bool autoLoad)
    : m_bAutoLock(autoLoad),
      m_uResourceID(resourceId),
      m_szFileName(Text(fileName)),
      m_hInstance(module),
      m_szItemName(Text(itemName)),
      m_szKey(Text(key).substr(0, 31)) {
  // Runs once every field is set, since the first lock loads from them at once.
  if (m_bAutoLock) LockResource();
}

CIMImage::CIMImage(const CIMImage& other) : IAFC_GDI_Resource(other) { *this = other; }

CIMImage& CIMImage::operator=(const CIMImage& other) {
  if (this == &other) return *this;
  m_bAutoLock = other.m_bAutoLock;
  // The count goes along with the picture: a copy of a locked image counts as loaded, and its next
  // lock does not load again.
  m_nLockCount = other.m_nLockCount;
  m_uResourceID = other.m_uResourceID;
  m_szFileName = other.m_szFileName;
  m_hInstance = other.m_hInstance;
  m_szItemName = other.m_szItemName;
  m_szKey = other.m_szKey;
  m_rcMargins = other.m_rcMargins;
  m_rcSkin = other.m_rcSkin;
  // Each image owns its own picture, so each is deleted once.
  ReleaseSkinDC();
  // The held context has the bitmap selected, so it is let go first; m_bSkinDC then stays false
  // because the new picture starts with no context held.
  m_image.Destroy();
  if (!other.m_image.IsNull()) {
    m_image.Attach(plat::ui::BitmapFromImage(static_cast<HBITMAP>(other.m_image)->image),
                   other.m_image.HasAlphaChannel());
  }
  return *this;
}

CIMImage::~CIMImage() {
  ReleaseSkinDC();
  m_image.Destroy();
}

void CIMImage::ReleaseSkinDC() {
  if (m_bSkinDC) m_image.ReleaseDC();
  m_bSkinDC = false;
}

void CIMImage::DropSource() {
  if (!HasSource()) return;
  m_uResourceID = 0;
  m_hInstance = nullptr;
  m_szFileName.clear();
  // The flag is cleared together with the lock it stands for, so that lock is given back once.
  // Locks taken by helpers stay, and so does the picture.
  if (m_bAutoLock) {
    m_bAutoLock = false;
    FreeResource();
  }
}

// With just the automatic lock the count goes 1, 0, 1 and the new file is loaded. With a helper
// holding the image too it goes 2, 1, 2, and the old picture stays until the count has been at 0
// and a new lock is taken.
bool CIMImage::SetLoadInfo(LPCTSTR fileName, bool autoLoad) {
  DropSource();
  m_szFileName = Text(fileName);
  m_bAutoLock = autoLoad;
  if (autoLoad) LockResource();
  return true;
}

bool CIMImage::SetLoadInfo(HINSTANCE module, UINT resourceId, bool autoLoad) {
  DropSource();
  m_hInstance = module;
  m_uResourceID = resourceId;
  m_bAutoLock = autoLoad;
  if (autoLoad) LockResource();
  return true;
}

bool CIMImage::SetLoadInfo(HINSTANCE module, LPCTSTR itemName, LPCTSTR key, bool autoLoad) {
  DropSource();
  m_hInstance = module;
  m_szItemName = Text(itemName);
  m_szKey = Text(key).substr(0, 31);
  m_bAutoLock = autoLoad;
  if (autoLoad) LockResource();
  return true;
}

bool CIMImage::SetUnLoadInfo() {
  if (m_szItemName.empty()) return true;
  // The lock count is not consulted, so no helper may be drawing with this picture. Module and
  // lock stay: the next SetLoadInfo drops the automatic lock from 1 to 0 and locks again, which
  // loads the new item.
  ReleaseSkinDC();
  m_image.Destroy();
  m_szItemName.clear();
  m_szKey.clear();
  return true;
}

bool CIMImage::Attach(const CIMImage& other, bool autoLoad) {
  // Only the description is copied below, not the picture. Past this check the count is 0, so
  // `autoLoad` loads straight away.
  if (m_nLockCount > 0) return false;
  m_bAutoLock = autoLoad;
  m_uResourceID = other.m_uResourceID;
  m_hInstance = other.m_hInstance;
  m_szFileName = other.m_szFileName;
  m_szItemName = other.m_szItemName;
  m_szKey = other.m_szKey;
  if (autoLoad) LockResource();
  return true;
}

bool CIMImage::Detach() {
  if (!HasSource()) return false;
  m_uResourceID = 0;
  m_hInstance = nullptr;
  m_szFileName.clear();
  if (m_bAutoLock) {
    m_bAutoLock = false;
    FreeResource();
  }
  return true;
}

UINT CIMImage::LockResource() {
  // The count rises even when nothing could be loaded, so a locked image may have no picture;
  // loading is tried again only after the count is back at 0.
  if (m_nLockCount == 0) Load();
  return ++m_nLockCount;
}

UINT CIMImage::FreeResource() {
  // The picture stays when the count reaches 0, yet the next lock loads it afresh. The test keeps
  // the unsigned count from wrapping below 0.
  if (m_nLockCount > 0) --m_nLockCount;
  return m_nLockCount;
}

void CIMImage::Load() {
  // The module decides first: without one only the file name counts, and with one the item name
  // chooses between skin and resource.
  if (m_hInstance == nullptr) {
    if (m_szFileName.empty()) return;
    ReleaseSkinDC();
    m_image.Load(m_szFileName.c_str());
  } else if (m_szItemName.empty()) {
    ReleaseSkinDC();
    // Resource numbers are 16 bits wide: 0x10005 is looked up as 5.
    m_image.LoadFromResource(m_hInstance, m_uResourceID & 0xFFFF);
  } else {
    LoadSkin();
  }
}

void CIMImage::LoadSkin() {
  HVZITEM item = VernizoGetItem(m_szItemName.c_str());
  if (!item) AfxMessageBox((m_szItemName + "-ERROR!").c_str(), MB_OK);
  // Zero filling and a copy of at most 31 bytes leave the terminator in place.
  char key[32] = {};
  std::strncpy(key, m_szKey.c_str(), sizeof key - 1);
  int kind = 0;
  VernizoGetImageInfo(item, key, &kind, &m_rcSkin, &m_rcMargins);
  const int width = m_rcSkin.right - m_rcSkin.left;
  const int height = m_rcSkin.bottom - m_rcSkin.top;
  // A picture from an earlier load is drawn over, so its bitmap handle does not change.
  if (m_image.IsNull()) m_image.Create(width, height, 32, ATL::CImage::createAlphaChannel);
  if (m_image.IsNull()) return;  // nothing to draw into
  // This GetDC is left open until ReleaseSkinDC; the flag keeps repeated loads from adding another
  // one.
  if (!m_bSkinDC) {
    m_image.GetDC();
    m_bSkinDC = true;
  }
  HDC dc = m_image.GetDC();  // the held context, counted once more for this call
  RECT all{0, 0, width, height};
  if (VernizoIsAlphaKind(kind)) {
    VernizoDrawImageAlpha(item, key, dc, &all);
  } else {
    VernizoDrawImage(item, key, dc, &all);
  }
  m_image.ReleaseDC();
}

BOOL CIMImage::BitBlt(CDC* pDC, int x, int y, DWORD rop) {
  return BitBlt(pDC, x, y, GetWidth(), GetHeight(), 0, 0, rop);
}

BOOL CIMImage::BitBlt(CDC* pDC, POINT point, DWORD rop) { return BitBlt(pDC, point.x, point.y, rop); }

BOOL CIMImage::BitBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, DWORD rop) {
  return WithSource(m_image, pDC, [&](CDC* s) { return pDC->BitBlt(x, y, width, height, s, xSrc, ySrc, rop); });
}

BOOL CIMImage::BitBlt(CDC* pDC, const RECT& dest, POINT src, DWORD rop) {
  return BitBlt(pDC, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src.x, src.y, rop);
}

BOOL CIMImage::StretchBlt(CDC* pDC, int x, int y, int width, int height, DWORD rop) {
  return StretchBlt(pDC, x, y, width, height, 0, 0, GetWidth(), GetHeight(), rop);
}

BOOL CIMImage::StretchBlt(CDC* pDC, const RECT& dest, DWORD rop) {
  return StretchBlt(pDC, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, rop);
}

BOOL CIMImage::StretchBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth,
                          int srcHeight, DWORD rop) {
  return WithSource(m_image, pDC, [&](CDC* s) {
    return pDC->StretchBlt(x, y, width, height, s, xSrc, ySrc, srcWidth, srcHeight, rop);
  });
}

BOOL CIMImage::StretchBlt(CDC* pDC, const RECT& dest, const RECT& src, DWORD rop) {
  return StretchBlt(pDC, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, src.left, src.top,
                    src.right - src.left, src.bottom - src.top, rop);
}

int CIMImage::MarginsBlt(CDC* pDC, const CRect& dest, const CRect& src, const CRect& margins, DWORD rop) {
  return NineGrid(m_image, pDC, dest, src, margins, rop);
}

// ---------------------------------------------------------------- CIMImageHelper

CIMImageHelper::CIMImageHelper(IAFC_GDI_Resource* resource) { OpenGDIHandle(resource); }

// A copy takes its own lock on the same image, so each helper gives back exactly the one it took.
CIMImageHelper::CIMImageHelper(const CIMImageHelper& other) : IAFC_GDI_Handle() { OpenGDIHandle(other.m_pResource); }

CIMImageHelper& CIMImageHelper::operator=(const CIMImageHelper& other) {
  // Reassigning a helper to itself would unlock first, and a count of 1 would fall to 0 and load
  // the image again.
  if (this != &other) OpenGDIHandle(other.m_pResource);
  return *this;
}

// The image has to outlive the helper, since the lock is given back through the stored pointer.
CIMImageHelper::~CIMImageHelper() { CloseGDIHandle(); }

AFCResourceType CIMImageHelper::GetResourceKind() {
  return m_pResource ? m_pResource->GetResourceKind() : AFC_RESOURCE_NONE;
}

bool CIMImageHelper::OpenGDIHandle(IAFC_GDI_Resource* resource) {
  CloseGDIHandle();
  // A resource of another kind leaves the helper empty, with the old lock already gone. The check
  // is also what makes the cast in Image() valid.
  if (resource && resource->GetResourceKind() == AFC_RESOURCE_IMAGE) {
    m_pResource = resource;
    m_pResource->LockResource();
  }
  return m_pResource != nullptr;
}

bool CIMImageHelper::CloseGDIHandle() {
  if (!m_pResource) return false;
  m_pResource->FreeResource();
  m_pResource = nullptr;
  return true;
}

// A non-null result can still be an image without a picture, so callers test IsNull before
// drawing.
ATL::CImage* CIMImageHelper::GetImage() const { return m_pResource ? &Image()->m_image : nullptr; }

CIMImageHelper::operator HBITMAP() const { return m_pResource ? static_cast<HBITMAP>(Image()->m_image) : nullptr; }

CBitmap* CIMImageHelper::GetBitmap() const {
  HBITMAP h = *this;
  return h ? CBitmap::FromHandle(h) : nullptr;
}

int CIMImageHelper::GetWidth() const { return m_pResource ? Image()->GetWidth() : 0; }

int CIMImageHelper::GetHeight() const { return m_pResource ? Image()->GetHeight() : 0; }

COLORREF CIMImageHelper::GetPixel(int x, int y) const {
  return m_pResource ? Image()->GetPixel(x, y) : CLR_INVALID;
}

BOOL CIMImageHelper::BitBlt(CDC* pDC, int x, int y, DWORD rop) {
  return m_pResource ? Image()->BitBlt(pDC, x, y, rop) : 0;
}
BOOL CIMImageHelper::BitBlt(CDC* pDC, POINT point, DWORD rop) {
  return m_pResource ? Image()->BitBlt(pDC, point, rop) : 0;
}
BOOL CIMImageHelper::BitBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, DWORD rop) {
  return m_pResource ? Image()->BitBlt(pDC, x, y, width, height, xSrc, ySrc, rop) : 0;
}
BOOL CIMImageHelper::BitBlt(CDC* pDC, const RECT& dest, POINT src, DWORD rop) {
  return m_pResource ? Image()->BitBlt(pDC, dest, src, rop) : 0;
}
BOOL CIMImageHelper::StretchBlt(CDC* pDC, int x, int y, int width, int height, DWORD rop) {
  return m_pResource ? Image()->StretchBlt(pDC, x, y, width, height, rop) : 0;
}
BOOL CIMImageHelper::StretchBlt(CDC* pDC, const RECT& dest, DWORD rop) {
  return m_pResource ? Image()->StretchBlt(pDC, dest, rop) : 0;
}
BOOL CIMImageHelper::StretchBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth,
                                int srcHeight, DWORD rop) {
  return m_pResource ? Image()->StretchBlt(pDC, x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, rop) : 0;
}
BOOL CIMImageHelper::StretchBlt(CDC* pDC, const RECT& dest, const RECT& src, DWORD rop) {
  return m_pResource ? Image()->StretchBlt(pDC, dest, src, rop) : 0;
}

int CIMImageHelper::MarginsBlt(CDC* pDC, const CRect& dest, const CRect& src, const CRect& margins, DWORD rop) {
  // Answers 1 even without an image, unlike the other drawing calls, so the result does not tell
  // whether anything was drawn.
  if (!m_pResource) return 1;
  return NineGrid(Image()->m_image, pDC, dest, src, margins, rop);
}
