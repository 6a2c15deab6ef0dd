// Property pages as objects: what an object answers to say which pages show
// its settings (the class ids of the pages, in an array the caller frees with
// CoTaskMemFree), and the page and its site as a frame drives them.
#pragma once

#include "platform/com/Com.h"

// A counted array of GUIDs in task memory.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

// {08981626-F37F-4A35-B4F1-8F4CE92EF757}
inline constexpr IID IID_ISpecifyPropertyPages = {
    0x08981626, 0xF37F, 0x4A35, {0xB4, 0xF1, 0x8F, 0x4C, 0xE9, 0x2E, 0xF7, 0x57}};

struct ISpecifyPropertyPages : public IUnknown {
  // E_POINTER without `pages`, E_OUTOFMEMORY when the array cannot be had.
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

// What a page tells the frame it sits in (IPropertyPageSite::OnStatusChange).
#define PROPPAGESTATUS_DIRTY 0x01
#define PROPPAGESTATUS_VALIDATE 0x02
#define PROPPAGESTATUS_CLEAN 0x04

// A page as the frame sees it before showing it. The texts are in task memory
// (the caller frees each with CoTaskMemFree); a null text: none.
struct PROPPAGEINFO {
  ULONG cb = 0;
  char* pszTitle = nullptr;
  SIZE size;  // pixels
  char* pszDocString = nullptr;
  char* pszHelpFile = nullptr;
  DWORD dwHelpContext = 0;
};

// {4B3E7A40-6D0E-4F1B-9C55-2A8E0D61C7B2}
inline constexpr IID IID_IPropertyPageSite = {
    0x4B3E7A40, 0x6D0E, 0x4F1B, {0x9C, 0x55, 0x2A, 0x8E, 0x0D, 0x61, 0xC7, 0xB2}};

// The frame's side: it hears when a page's state changes.
struct IPropertyPageSite : public IUnknown {
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(DWORD* localeId) = 0;
  virtual HRESULT GetPageContainer(IUnknown** container) = 0;
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IPropertyPageSite() = default;
};

// {9D2F61C3-1A47-4E8B-B0D6-53C8A2E4F917}
inline constexpr IID IID_IPropertyPage = {0x9D2F61C3, 0x1A47, 0x4E8B, {0xB0, 0xD6, 0x53, 0xC8, 0xA2, 0xE4, 0xF9, 0x17}};

// A page of settings shown inside a frame that is not its own: the frame hands
// it the objects to edit, a parent window and a rectangle, and asks it to
// apply what was typed. UI thread.
struct IPropertyPage : public IUnknown {
  // Null gives the site back; a second site while one is kept: E_UNEXPECTED.
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  // Makes the page's window as a child of `parent` in `rect`.
  virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  // Destroys the page's window.
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  // E_UNEXPECTED before the window exists.
  virtual HRESULT Show(UINT cmdShow) = 0;
  virtual HRESULT Move(LPCRECT rect) = 0;
  // S_OK when changed since the last apply, S_FALSE when clean.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(const char* helpDir) = 0;
  // S_OK when the page took the message.
  virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IPropertyPage() = default;
};
