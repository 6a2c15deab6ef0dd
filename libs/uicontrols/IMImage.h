// CIMImage: a lazily loaded picture that knows its source (a picture file, a
// bitmap resource of a module, or an item and key of the skin) and loads on
// its first lock. CIMImageHelper: the scoped lock drawing code takes on its
// stack, drawing through the image while it holds it.
//
// UI thread only, no locking. An image is owned by whoever declares it (the
// shared tables own theirs); a helper never owns the image it locks.
#pragma once

#include <string>

#include "libs/uicontrols/AtlImage.h"
#include "libs/uicontrols/GdiResource.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

class CIMImageHelper;

class CIMImage : public IAFC_GDI_Resource {
  friend class CIMImageHelper;

 public:
  // Null texts are taken as empty; with `autoLoad` the image locks at once
  // and holds that lock of its own until its source changes.
  CIMImage(HINSTANCE module = nullptr, UINT resourceId = 0, LPCTSTR fileName = nullptr, LPCTSTR itemName = nullptr,
           LPCTSTR key = nullptr, bool autoLoad = false);
  CIMImage(const CIMImage& other);
  CIMImage& operator=(const CIMImage& other);
  virtual ~CIMImage();

  // Each drops the image's own lock of the previous source, stores the new
  // description and, with `autoLoad`, locks again (which loads only when no
  // one else holds the image).
  bool SetLoadInfo(LPCTSTR fileName, bool autoLoad);
  bool SetLoadInfo(HINSTANCE module, UINT resourceId, bool autoLoad);
  bool SetLoadInfo(HINSTANCE module, LPCTSTR itemName, LPCTSTR key, bool autoLoad);
  // A skin image lets its picture go and forgets its item; others stay.
  bool SetUnLoadInfo();
  // Takes the description of `other`; false while this image is locked.
  bool Attach(const CIMImage& other, bool autoLoad);
  // Forgets the source, keeping the picture; false without a source.
  bool Detach();

  bool IsNull() const { return m_hInstance == nullptr && m_szFileName.empty(); }
  int GetWidth() const { return m_image.GetWidth(); }
  int GetHeight() const { return m_image.GetHeight(); }
  operator HBITMAP() const { return m_image; }  // NOLINT
  COLORREF GetPixel(int x, int y) const { return m_image.GetPixel(x, y); }
  // The rectangle and nine-grid margins the skin gave for this image.
  const RECT& GetSkinRect() const { return m_rcSkin; }
  const RECT& GetSkinMargins() const { return m_rcMargins; }
  const std::string& GetItemName() const { return m_szItemName; }
  const std::string& GetKey() const { return m_szKey; }
  UINT GetLockCount() const { return m_nLockCount; }

  AFCResourceType GetResourceKind() override { return AFC_RESOURCE_IMAGE; }

  // Drawing whatever picture is held, without locking; 0 for a null target.
  BOOL BitBlt(CDC* pDC, int x, int y, DWORD rop = SRCCOPY);
  BOOL BitBlt(CDC* pDC, POINT point, DWORD rop = SRCCOPY);
  BOOL BitBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, DWORD rop = SRCCOPY);
  BOOL BitBlt(CDC* pDC, const RECT& dest, POINT src, DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, int x, int y, int width, int height, DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, const RECT& dest, DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, const RECT& dest, const RECT& src, DWORD rop = SRCCOPY);
  // The nine-grid stretch of CIMImageHelper, drawing this image's picture.
  int MarginsBlt(CDC* pDC, const CRect& dest, const CRect& src, const CRect& margins, DWORD rop = SRCCOPY);

 protected:
  UINT LockResource() override;
  UINT FreeResource() override;

 private:
  bool HasSource() const { return m_hInstance != nullptr || !m_szFileName.empty(); }
  void DropSource();
  void Load();
  void LoadSkin();
  void ReleaseSkinDC();

  bool m_bAutoLock = false;
  UINT m_nLockCount = 0;
  UINT m_uResourceID = 0;
  ATL::CImage m_image;
  std::string m_szFileName;
  HINSTANCE m_hInstance = nullptr;
  std::string m_szItemName;
  std::string m_szKey;  // at most 31 bytes
  RECT m_rcMargins{};
  RECT m_rcSkin{};
  bool m_bSkinDC = false;  // the skin drew into the picture's context, which stays held
};

class CIMImageHelper : public IAFC_GDI_Handle {
 public:
  explicit CIMImageHelper(IAFC_GDI_Resource* resource = nullptr);
  CIMImageHelper(const CIMImageHelper& other);
  CIMImageHelper& operator=(const CIMImageHelper& other);
  virtual ~CIMImageHelper();

  bool IsOpenHandle() override { return m_pResource != nullptr; }
  AFCResourceType GetResourceKind() override;
  bool OpenGDIHandle(IAFC_GDI_Resource* resource) override;
  bool CloseGDIHandle() override;

  // Null while the helper holds nothing.
  ATL::CImage* GetImage() const;
  operator ATL::CImage*() const { return GetImage(); }  // NOLINT
  operator HBITMAP() const;                             // NOLINT
  CBitmap* GetBitmap() const;
  operator CBitmap*() const { return GetBitmap(); }  // NOLINT

  // 0 (CLR_INVALID for the pixel) while the helper holds nothing.
  int GetWidth() const;
  int GetHeight() const;
  COLORREF GetPixel(int x, int y) const;

  // Draw the held picture; 0 while the helper holds nothing.
  BOOL BitBlt(CDC* pDC, int x, int y, DWORD rop = SRCCOPY);
  BOOL BitBlt(CDC* pDC, POINT point, DWORD rop = SRCCOPY);
  BOOL BitBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, DWORD rop = SRCCOPY);
  BOOL BitBlt(CDC* pDC, const RECT& dest, POINT src, DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, int x, int y, int width, int height, DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, const RECT& dest, DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  DWORD rop = SRCCOPY);
  BOOL StretchBlt(CDC* pDC, const RECT& dest, const RECT& src, DWORD rop = SRCCOPY);

  // Nine-grid stretch: corners keep their size, edges stretch along one axis,
  // the middle along both. Only the size of `src` counts: the picture is read
  // from its top-left corner. Always 1; a null context draws nothing.
  int MarginsBlt(CDC* pDC, const CRect& dest, const CRect& src, const CRect& margins, DWORD rop = SRCCOPY);

 private:
  CIMImage* Image() const { return static_cast<CIMImage*>(m_pResource); }

  IAFC_GDI_Resource* m_pResource = nullptr;
};
