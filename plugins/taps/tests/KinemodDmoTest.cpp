/*
 * Drives the tap object through its DMO interface the way a player would, outside the host
 * process, so frames are only passed on. The tests follow the order a caller needs: the input type
 * is set first, the output type must then match it, and after that ProcessInput and ProcessOutput
 * take turns on a single held buffer. Reference counts on the test buffers show when the tap takes
 * and drops its hold. The last test stands apart from the fixture because its registry value must
 * exist before the tap is created.
 */
#include <gtest/gtest.h>

#include "plugins/taps/Kinemod.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taps::CKinemod;
using taptest::MakeType;
using taptest::MemBuffer;

// The tap starts with the one reference from Create, which TearDown drops; a test that obtains
// more through QueryInterface must release them itself.
class KinemodDmoTest : public ::testing::Test {
 protected:
  void SetUp() override { tap_ = CKinemod::Create(); }
  void TearDown() override { tap_->Release(); }
  // Takes over the format block of `t` and frees it, so callers can pass a MakeType result
  // directly. A failed ASSERT leaves only this helper, not the calling test.
  void SetTypes(DMO_MEDIA_TYPE t) {
    ASSERT_EQ(tap_->SetInputType(0, &t, 0), S_OK);
    ASSERT_EQ(tap_->SetOutputType(0, &t, 0), S_OK);
    MoFreeMediaType(&t);
  }
  // As a member it is constructed before SetUp creates the tap and destroyed after TearDown has
  // released it.
  taptest::RegistryFolder reg_;  // no ProcessID: outside the host
  CKinemod* tap_ = nullptr;
};

TEST_F(KinemodDmoTest, OffersItsInputTypesInOrder) {
  const GUID* order[] = {&MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,  &MEDIASUBTYPE_RGB32,
                         &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555};
  for (DWORD i = 0; i < 7; ++i) {
    DMO_MEDIA_TYPE t;
    ASSERT_EQ(tap_->GetInputType(0, i, &t), S_OK) << i;
    EXPECT_TRUE(t.majortype == MEDIATYPE_Video);
    EXPECT_TRUE(t.subtype == *order[i]) << i;
    // Before a type is set, the offers name only the major type and subtype, with no format block.
    EXPECT_EQ(t.pbFormat, nullptr);
    MoFreeMediaType(&t);
    // A null type pointer just asks whether the index exists.
    EXPECT_EQ(tap_->GetInputType(0, i, nullptr), S_OK);
  }
  // Indexes 0 to 6 are valid, so 7 is the first past the end.
  EXPECT_EQ(tap_->GetInputType(0, 7, nullptr), DMO_E_NO_MORE_ITEMS);
  EXPECT_EQ(tap_->GetOutputType(0, 7, nullptr), DMO_E_NO_MORE_ITEMS);
  EXPECT_EQ(tap_->GetInputType(1, 0, nullptr), DMO_E_INVALIDSTREAMINDEX);
  DWORD in = 0, out = 0;
  ASSERT_EQ(tap_->GetStreamCount(&in, &out), S_OK);
  EXPECT_EQ(in, 1u);
  EXPECT_EQ(out, 1u);
  DWORD flags = 0;
  tap_->GetInputStreamInfo(0, &flags);
  // All four DMO input stream flags: whole samples, one sample per buffer, fixed sample size, and
  // buffers held between calls.
  EXPECT_EQ(flags, 0xFu);
}

TEST_F(KinemodDmoTest, OutputTypeIsACopyOfTheInputOnceSet) {
  DMO_MEDIA_TYPE t = MakeType(MEDIASUBTYPE_RGB24, 320, 240, 24);
  ASSERT_EQ(tap_->SetInputType(0, &t, 0), S_OK);
  // Every index gives the same type now, and each copy has its own format block to free.
  for (DWORD i = 0; i < 7; ++i) {
    DMO_MEDIA_TYPE o;
    ASSERT_EQ(tap_->GetOutputType(0, i, &o), S_OK);
    EXPECT_TRUE(o.subtype == MEDIASUBTYPE_RGB24);
    ASSERT_EQ(o.cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(o.pbFormat)->bmiHeader.biWidth, 320);
    MoFreeMediaType(&o);
  }
  // `look` starts at 9 so that the 0 expected below must have been written by the call.
  DWORD size = 0, look = 9, align = 0;
  ASSERT_EQ(tap_->GetInputSizeInfo(0, &size, &look, &align), S_OK);
  // A row is 320 × 3 = 960 bytes, already a multiple of 4, so there is no padding.
  EXPECT_EQ(size, 320u * 240 * 3);
  EXPECT_EQ(look, 0u);
  EXPECT_EQ(align, 1u);
  // Having an input type is not enough: output queries fail until the output type itself is set.
  EXPECT_EQ(tap_->GetOutputSizeInfo(0, &size, &align), DMO_E_TYPE_NOT_SET);
  DMO_MEDIA_TYPE cur;
  EXPECT_EQ(tap_->GetOutputCurrentType(0, &cur), DMO_E_TYPE_NOT_SET);
  // The output must match the input's size.
  DMO_MEDIA_TYPE other = MakeType(MEDIASUBTYPE_RGB24, 352, 288, 24);
  EXPECT_EQ(tap_->SetOutputType(0, &other, 0), DMO_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(tap_->SetOutputType(0, &t, 0), S_OK);
  // Clearing passes no type at all, only the flag.
  ASSERT_EQ(tap_->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR), S_OK);
  EXPECT_EQ(tap_->GetInputCurrentType(0, &cur), DMO_E_TYPE_NOT_SET);
  MoFreeMediaType(&t);
  MoFreeMediaType(&other);
}

TEST_F(KinemodDmoTest, TypeChecks) {
  struct Case {
    const char* what;
    DMO_MEDIA_TYPE type;
    bool accepted;
  };
  // Starts from a YUY2 type that is accepted and changes one thing, so a refusal can only come
  // from that edit. The returned copy shares the format block, which the loop below frees.
  auto bad = [](auto edit) {
    DMO_MEDIA_TYPE t = MakeType(MEDIASUBTYPE_YUY2, 352, 288, 16);
    edit(t, reinterpret_cast<VIDEOINFOHEADER*>(t.pbFormat));
    return t;
  };
  // The oversized case is 100000 × 100000 × 2 bytes = 20,000,000,000, past the 4,294,967,295 a
  // DWORD can hold. The 352 × 288 source rectangle touches the bitmap's edges exactly and passes;
  // one column more is refused.
  Case cases[] = {
      {"YUY2", MakeType(MEDIASUBTYPE_YUY2, 352, 288, 16), true},
      {"top-down RGB32", MakeType(MEDIASUBTYPE_RGB32, 352, -288, 32), true},
      {"YV12 12 bits", MakeType(MEDIASUBTYPE_YV12, 352, 288, 12), true},
      {"YV12 16 bits", MakeType(MEDIASUBTYPE_YV12, 352, 288, 16), false},
      {"other subtype", bad([](DMO_MEDIA_TYPE& t, VIDEOINFOHEADER*) { t.subtype = FourccGuid(MakeFourcc('I', '4', '2', '0')); }), false},
      {"not video", bad([](DMO_MEDIA_TYPE& t, VIDEOINFOHEADER*) { t.majortype = GUID_NULL; }), false},
      {"other format", bad([](DMO_MEDIA_TYPE& t, VIDEOINFOHEADER*) { t.formattype = GUID_NULL; }), false},
      {"short format block", bad([](DMO_MEDIA_TYPE& t, VIDEOINFOHEADER*) { t.cbFormat = 40; }), false},
      {"header size 39", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->bmiHeader.biSize = 39; }), false},
      {"width 0", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->bmiHeader.biWidth = 0; }), false},
      {"height 0", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->bmiHeader.biHeight = 0; }), false},
      {"negative width", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->bmiHeader.biWidth = -352; }), false},
      {"frame beyond 32 bits", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->bmiHeader.biWidth = v->bmiHeader.biHeight = 100000; }), false},
      {"source wider than the bitmap", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->rcSource = {0, 0, 353, 288}; }), false},
      {"source inside", bad([](DMO_MEDIA_TYPE&, VIDEOINFOHEADER* v) { v->rcSource = {0, 0, 352, 288}; }), true},
  };
  for (auto& c : cases) {
    // The same refusal has two codes: S_FALSE when only testing, an error when setting.
    EXPECT_EQ(tap_->SetInputType(0, &c.type, DMO_SET_TYPEF_TEST_ONLY), c.accepted ? S_OK : S_FALSE) << c.what;
    EXPECT_EQ(tap_->SetInputType(0, &c.type, 0), c.accepted ? S_OK : DMO_E_TYPE_NOT_ACCEPTED) << c.what;
    // Leaves no type behind for the next case, and none for the test-only check after the loop.
    tap_->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
    MoFreeMediaType(&c.type);
  }
  // Test-only stores nothing.
  DMO_MEDIA_TYPE t = MakeType(MEDIASUBTYPE_YUY2, 352, 288, 16);
  ASSERT_EQ(tap_->SetInputType(0, &t, DMO_SET_TYPEF_TEST_ONLY), S_OK);
  DMO_MEDIA_TYPE cur;
  EXPECT_EQ(tap_->GetInputCurrentType(0, &cur), DMO_E_TYPE_NOT_SET);
  // A second format block kind.
  DMO_MEDIA_TYPE t2;
  MoInitMediaType(&t2, sizeof(VIDEOINFOHEADER2));
  t2.majortype = MEDIATYPE_Video;
  t2.subtype = MEDIASUBTYPE_RGB24;
  t2.formattype = FORMAT_VideoInfo2;
  auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(t2.pbFormat);
  // In field order: header size 40, width 5, height 2, one plane, 24 bits per pixel.
  v2->bmiHeader = {40, 5, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(tap_->SetInputType(0, &t2, 0), S_OK);
  DWORD size = 0, look = 0, align = 0;
  tap_->GetInputSizeInfo(0, &size, &look, &align);
  EXPECT_EQ(size, 16u * 2);  // 15-byte rows padded to 16
  MoFreeMediaType(&t);
  MoFreeMediaType(&t2);
}

TEST_F(KinemodDmoTest, ProcessingPassesTheFrameOnAndHoldsOneInput) {
  // Rows are 4 × 3 = 12 bytes and need no padding, so the two rows make a 24-byte frame.
  SetTypes(MakeType(MEDIASUBTYPE_RGB24, 4, 2, 24));
  std::vector<BYTE> frame(24);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7);
  MemBuffer* in = MemBuffer::Make(frame);
  MemBuffer* in2 = MemBuffer::Make(frame);
  MemBuffer* out = MemBuffer::Make(std::vector<BYTE>(24, 0));

  DMO_OUTPUT_DATA_BUFFER ob{out, 0, 0, 0};
  // Starts non-zero to show that the status is written even when there is no output.
  DWORD status = 5;
  EXPECT_EQ(tap_->ProcessOutput(0, 1, &ob, &status), S_FALSE);  // nothing held
  EXPECT_EQ(status, 0u);

  ASSERT_EQ(tap_->ProcessInput(0, in, DMO_INPUT_DATA_BUFFERF_TIME | DMO_INPUT_DATA_BUFFERF_TIMELENGTH, 1000, 400),
            S_OK);
  // One reference is the test's, the other the tap's while it holds the input.
  EXPECT_EQ(in->Refs(), 2u);
  DWORD inStatus = 9;
  tap_->GetInputStatus(0, &inStatus);
  // Zero means the tap accepts no data, which matches the refusal of the second buffer.
  EXPECT_EQ(inStatus, 0u);
  EXPECT_EQ(tap_->ProcessInput(0, in2, 0, 0, 0), DMO_E_NOTACCEPTING);

  // A wrong buffer count is refused without using up the held input: the next call still delivers
  // it.
  EXPECT_EQ(tap_->ProcessOutput(0, 2, &ob, &status), E_INVALIDARG);
  ASSERT_EQ(tap_->ProcessOutput(0, 1, &ob, &status), S_OK);
  EXPECT_EQ(out->Bytes(), frame);
  EXPECT_EQ(in->Bytes(), frame);
  // The time flags and values given with the input come out with the output.
  EXPECT_EQ(ob.dwStatus, DMO_OUTPUT_DATA_BUFFERF_TIME | DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH);
  EXPECT_EQ(ob.rtTimestamp, 1000);
  EXPECT_EQ(ob.rtTimelength, 400);
  EXPECT_EQ(in->Refs(), 1u);  // released
  tap_->GetInputStatus(0, &inStatus);
  EXPECT_EQ(inStatus, DMO_INPUT_STATUSF_ACCEPT_DATA);

  in->Release();
  in2->Release();
  out->Release();
}

TEST_F(KinemodDmoTest, UnequalLengthsAreRefusedAndTheInputStaysUntilFlush) {
  SetTypes(MakeType(MEDIASUBTYPE_RGB24, 4, 2, 24));
  MemBuffer* in = MemBuffer::Make(std::vector<BYTE>(24, 1));
  // Each short buffer is paired with a full-size one, so the two ProcessOutput calls fail for
  // different reasons: first an output of 20 bytes, then an input of 23, where the type needs 24.
  MemBuffer* shortOut = MemBuffer::Make(std::vector<BYTE>(20, 0));
  MemBuffer* shortIn = MemBuffer::Make(std::vector<BYTE>(23, 1));
  MemBuffer* out = MemBuffer::Make(std::vector<BYTE>(24, 0));
  DMO_OUTPUT_DATA_BUFFER ob{shortOut, 0, 0, 0};
  ASSERT_EQ(tap_->ProcessInput(0, in, 0, 0, 0), S_OK);
  EXPECT_EQ(tap_->ProcessOutput(0, 1, &ob, nullptr), E_INVALIDARG);
  EXPECT_EQ(in->Refs(), 2u);  // still held
  ASSERT_EQ(tap_->Flush(), S_OK);
  // Flush drops the held input without delivering it, which makes room for the next ProcessInput.
  EXPECT_EQ(in->Refs(), 1u);

  ASSERT_EQ(tap_->ProcessInput(0, shortIn, 0, 0, 0), S_OK);
  ob.pBuffer = out;
  EXPECT_EQ(tap_->ProcessOutput(0, 1, &ob, nullptr), E_INVALIDARG);
  EXPECT_EQ(out->Bytes(), std::vector<BYTE>(24, 0));  // nothing copied
  // Also lets go of the held input, as Flush does.
  tap_->FreeStreamingResources();
  EXPECT_EQ(shortIn->Refs(), 1u);

  in->Release();
  shortOut->Release();
  shortIn->Release();
  out->Release();
}

TEST_F(KinemodDmoTest, InterfacesAndSettings) {
  EXPECT_FALSE(tap_->HasOutput());
  void* p = nullptr;
  ASSERT_EQ(tap_->QueryInterface(taps::IID_IKinemod, &p), S_OK);
  auto* k = static_cast<taps::IKinemod*>(p);
  // Starts at -1 so that the 0.0 expected with no stored setting must come from the call.
  double f = -1;
  ASSERT_EQ(k->GetScaleFactor(&f), S_OK);
  EXPECT_EQ(f, 0.0);
  k->SetScaleFactor(3.5);  // stored as given
  k->GetScaleFactor(&f);
  EXPECT_EQ(f, 3.5);
  EXPECT_EQ(k->GetScaleFactor(nullptr), E_POINTER);
  // Balances the reference QueryInterface added; the tap itself lives on until TearDown.
  k->Release();
  ASSERT_EQ(tap_->QueryInterface(IID_IWMPPluginEnable, &p), S_OK);
  auto* e = static_cast<IWMPPluginEnable*>(p);
  BOOL on = FALSE;
  e->GetEnable(&on);
  // The plug-in is enabled from the start, before SetEnable is called.
  EXPECT_TRUE(on);
  e->SetEnable(FALSE);
  e->GetEnable(&on);
  EXPECT_FALSE(on);
  e->Release();
  // An interface the tap does not implement is refused.
  EXPECT_EQ(tap_->QueryInterface(IID_IMediaBuffer, &p), E_NOINTERFACE);
  EXPECT_EQ(tap_->GetInputMaxLatency(0, nullptr), E_NOTIMPL);
}

// Uses no fixture, since SetUp would create the tap before the value is stored.
TEST(KinemodSettingsTest, ScaleFactorIsReadAtCreation) {
  taptest::RegistryFolder reg;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, taps::kKinemodKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const DWORD v = 16384;
  RegSetValueEx(k, "ScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(k);
  CKinemod* tap = CKinemod::Create();
  double f = 0;
  tap->GetScaleFactor(&f);
  // The stored integer counts in units of 1/65536: 16384 / 65536 = 0.25.
  EXPECT_EQ(f, 0.25);
  tap->Release();
}

}  // namespace
