// The one interface of the test module's class.
#pragma once

#include "platform/com/Com.h"

// {6D1E8A52-3C0B-4F7E-9A41-2B5C7D9E0F13}
inline constexpr CLSID CLSID_TestThing = {0x6D1E8A52, 0x3C0B, 0x4F7E, {0x9A, 0x41, 0x2B, 0x5C, 0x7D, 0x9E, 0x0F, 0x13}};
// {0A7C4E21-58D3-4B96-8E0F-71C2A4B6D8E9}
inline constexpr IID IID_ITestThing = {0x0A7C4E21, 0x58D3, 0x4B96, {0x8E, 0x0F, 0x71, 0xC2, 0xA4, 0xB6, 0xD8, 0xE9}};

struct ITestThing : public IUnknown {
  virtual HRESULT GetValue(int* value) = 0;

 protected:
  ~ITestThing() = default;
};
