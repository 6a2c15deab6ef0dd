// Byte streams handed across interfaces (IStream), a memory stream over a
// global memory block (CreateStreamOnHGlobal), and the property bag through
// which an object answers named values (IPropertyBag).
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/core/GlobalMemory.h"

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

#define STG_E_INVALIDFUNCTION static_cast<HRESULT>(0x80030001u)
#define STG_E_MEDIUMFULL static_cast<HRESULT>(0x80030070u)

// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
// {55272A00-42CB-11CE-8135-00AA004BB851}
inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

struct IStream : IUnknown {
  // Up to `bytes` from the current position; S_OK also when fewer were left.
  virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
  // Grows the stream when writing past its end.
  virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  // The stream's size in bytes.
  virtual HRESULT GetSize(uint64_t* size) = 0;
};

struct IErrorLog;

struct IPropertyBag : IUnknown {
  virtual HRESULT Read(const char* name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(const char* name, VARIANT* value) = 0;
};

// A stream over `block` (a new empty block when null). With `deleteOnRelease`
// the stream frees the block when its last reference goes. The stream's size
// starts as the block's size.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);
