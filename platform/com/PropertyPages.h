// What an object answers to say which property pages show its settings: the
// class ids of the pages, in an array the caller frees with CoTaskMemFree.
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
