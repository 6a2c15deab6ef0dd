/*
 * Checks that the tap hands out its icon through IPropertyBag as a stream holding the embedded
 * JPEG byte for byte. The fixture makes a tap and asks it for the bag; the tests read named
 * properties into a VARIANT, and StreamBytes drains the returned stream for comparison with what
 * FindTapResource yields. Bag and tap are references to one object, and both have to be released.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugins/taps/Kinemod.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taps::CKinemod;

std::string StreamBytes(IUnknown* unknown) {
  void* p = nullptr;
  // QueryInterface adds a reference, which the Release below gives back; the VARIANT keeps its
  // own.
  EXPECT_EQ(unknown->QueryInterface(IID_IStream, &p), S_OK);
  auto* s = static_cast<IStream*>(p);
  uint64_t size = 0;
  EXPECT_EQ(s->GetSize(&size), S_OK);
  std::string bytes(size, '\0');
  ULONG got = 0;
  EXPECT_EQ(s->Read(bytes.data(), static_cast<ULONG>(size), &got), S_OK);
  EXPECT_EQ(got, size);
  s->Release();
  return bytes;
}

class KinemodIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tap_ = CKinemod::Create();
    void* p = nullptr;
    ASSERT_EQ(tap_->QueryInterface(IID_IPropertyBag, &p), S_OK);
    bag_ = static_cast<IPropertyBag*>(p);
  }
  // Two references are held: one from Create and one from QueryInterface.
  void TearDown() override {
    bag_->Release();
    tap_->Release();
  }
  taptest::RegistryFolder reg_;
  CKinemod* tap_ = nullptr;
  IPropertyBag* bag_ = nullptr;
};

TEST_F(KinemodIconTest, IconStreamsAnswersTheJpegResourceInAStream) {
  const void* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(taps::FindTapResource(taps::IDR_PLUGIN_ICON, "JPG", &data, &size));
  std::string resource(static_cast<const char*>(data), size);
  // A JPEG file: start-of-image and end-of-image markers.
  ASSERT_GT(size, 4u);
  EXPECT_EQ(resource.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(resource.substr(size - 2), "\xFF\xD9");

  for (const char* name : {"iconstreams", "IconStreams", "ICONSTREAMS"}) {
    VARIANT v;
    // A fresh stream is expected on each pass, whatever the case of the name.
    ASSERT_EQ(bag_->Read(name, &v, nullptr), S_OK) << name;
    ASSERT_EQ(v.vt, VT_UNKNOWN) << name;
    ASSERT_NE(v.punkVal, nullptr);
    EXPECT_EQ(StreamBytes(v.punkVal), resource) << name;
    VariantClear(&v);  // the stream and its block go with the last reference
  }
}

TEST_F(KinemodIconTest, OtherNamesLeaveTheVariantAndWriteStoresNothing) {
  for (const char* name : {"Icon", "iconstream", "", "iconstreamsx"}) {
    // The 7 is a marker: Read answers S_OK even for an unknown name, so an untouched VARIANT is
    // the sole sign that nothing was found.
    VARIANT v(7L);
    EXPECT_EQ(bag_->Read(name, &v, nullptr), S_OK) << name;
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 7);
  }
  VARIANT w(9L);
  // Write reports success, yet the next Read still gives the stream and not 9.
  EXPECT_EQ(bag_->Write("iconstreams", &w), S_OK);
  VARIANT v;
  ASSERT_EQ(bag_->Read("iconstreams", &v, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_UNKNOWN);
  VariantClear(&v);
  EXPECT_EQ(tap_->GetIconStream(nullptr), E_POINTER);
  EXPECT_FALSE(taps::FindTapResource(111, "JPG", nullptr, nullptr));
  const void* d = nullptr;
  size_t n = 0;
  EXPECT_FALSE(taps::FindTapResource(taps::IDR_PLUGIN_ICON, "PNG", &d, &n));
}

}  // namespace
