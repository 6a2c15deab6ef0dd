/*
 * Checks three parts of the COM layer: reference counting through ComPtr and QueryInterface, GUID
 * text and result codes, and media types that own a heap format block. The counting test drives a
 * small object that sets a caller's flag when it deletes itself, so its end can be seen without
 * touching freed memory. The media type test frees the source first and then goes on using the
 * copy.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Dmo.h"

namespace {

// A counted object that records its own end.
class Probe final : public IUnknown {
 public:
  explicit Probe(bool* gone) : m_gone(gone) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_refs.Add(); }
  ULONG Release() override {
    // The new count goes into a local because `delete this` destroys m_refs; after it no member
    // may be read.
    ULONG n = m_refs.Drop();
    if (n == 0) {
      *m_gone = true;
      delete this;
    }
    return n;
  }

 private:
  plat::RefCount m_refs;
  bool* m_gone;
};

TEST(ComTest, ReferenceCountingEndsTheObjectOnTheLastRelease) {
  bool gone = false;
  auto* p = new Probe(&gone);
  {
    plat::ComPtr<IUnknown> a(p);  // 2
    plat::ComPtr<IUnknown> b = a;  // 3
    void* q = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, &q), S_OK);  // 4
    static_cast<IUnknown*>(q)->Release();                   // 3
    // q still holds the old pointer here, so the null check below proves that a refused query
    // clears the result.
    EXPECT_EQ(p->QueryInterface(IID_IMediaObject, &q), E_NOINTERFACE);
    EXPECT_EQ(q, nullptr);
  }
  EXPECT_FALSE(gone);
  // Leaving the block dropped a and b, 3 to 1, so this gives back the reference the object was
  // created with.
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_TRUE(gone);
}

TEST(ComTest, GuidsAndCodes) {
  EXPECT_EQ(plat::GuidToString(MEDIASUBTYPE_YUY2), "{32595559-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(plat::GuidToString(MEDIATYPE_Video), "{73646976-0000-0010-8000-00AA00389B71}");
  EXPECT_TRUE(MEDIASUBTYPE_RGB24 != MEDIASUBTYPE_RGB32);
  EXPECT_TRUE(FAILED(DMO_E_NO_MORE_ITEMS));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(static_cast<uint32_t>(DMO_E_TYPE_NOT_ACCEPTED), 0x80040205u);
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
}

TEST(ComTest, MediaTypeCopiesOwnTheirFormatBlock) {
  DMO_MEDIA_TYPE a;
  ASSERT_EQ(MoInitMediaType(&a, sizeof(VIDEOINFOHEADER)), S_OK);
  a.majortype = MEDIATYPE_Video;
  a.formattype = FORMAT_VideoInfo;
  reinterpret_cast<VIDEOINFOHEADER*>(a.pbFormat)->bmiHeader.biWidth = 352;
  DMO_MEDIA_TYPE b;
  ASSERT_EQ(MoCopyMediaType(&b, &a), S_OK);
  // Different addresses show a deep copy; a shared block would be gone for b once a is freed.
  ASSERT_NE(b.pbFormat, a.pbFormat);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(b.pbFormat)->bmiHeader.biWidth, 352);
  MoFreeMediaType(&a);
  EXPECT_EQ(a.pbFormat, nullptr);
  EXPECT_EQ(b.cbFormat, sizeof(VIDEOINFOHEADER));
  MoFreeMediaType(&b);
}

}  // namespace
