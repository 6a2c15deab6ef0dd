/*
 * Keeps the ownership rules of media types: the format block is task memory and pUnk a counted
 * reference, both released by MoFreeMediaType, while the other two functions overwrite their
 * target without freeing it.
 */
#include "platform/com/Dmo.h"

#include <cstring>

HRESULT MoInitMediaType(DMO_MEDIA_TYPE* type, DWORD formatBytes) {
  if (!type) return E_POINTER;
  std::memset(type, 0, sizeof *type);
  if (formatBytes) {
    type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(formatBytes));
    if (!type->pbFormat) return E_OUTOFMEMORY;
    std::memset(type->pbFormat, 0, formatBytes);
    type->cbFormat = formatBytes;
  }
  return S_OK;
}

HRESULT MoFreeMediaType(DMO_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // The fields are emptied below, so a second call finds nothing to free.
  if (type->pbFormat) CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  type->pUnk = nullptr;
  return S_OK;
}

HRESULT MoCopyMediaType(DMO_MEDIA_TYPE* dest, const DMO_MEDIA_TYPE* src) {
  if (!dest || !src) return E_POINTER;
  DMO_MEDIA_TYPE copy = *src;
  copy.pbFormat = nullptr;
  copy.cbFormat = 0;
  if (src->cbFormat && src->pbFormat) {
    copy.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    // dest is still untouched here, and no reference has been taken on pUnk yet.
    if (!copy.pbFormat) return E_OUTOFMEMORY;
    std::memcpy(copy.pbFormat, src->pbFormat, src->cbFormat);
    copy.cbFormat = src->cbFormat;
  }
  if (copy.pUnk) copy.pUnk->AddRef();
  *dest = copy;
  return S_OK;
}
