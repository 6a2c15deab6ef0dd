/*
 * Pins down how the taps read their registry settings: the decimal parser, the test for being the
 * host process, the volume gain and the scale factor. The registry tests each hold a
 * RegistryFolder and change one value step by step, so later checks build on what earlier steps
 * wrote. Missing or unusable settings must give a fixed fallback or leave the caller's value
 * alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "plugins/taps/TapShared.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taptest::RegistryFolder;
using taptest::SetHostString;

TEST(TapContractTest, DecimalTextIsReadLikeTheTapsDo) {
  struct Case {
    std::string text;
    bool ok;
    long long value;
  } cases[] = {
      {"1234", true, 1234}, {"-1", true, -1},   {"+7", true, 7},     {"42abc", true, 42},
      {"", false, 0},       {"abc", false, 0},  {"-", false, 0},     {" 5", false, 0},
  };
  for (const auto& c : cases) {
    long long v = -999;
    EXPECT_EQ(taps::ParseDecimal(c.text.data(), c.text.size(), &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // Only the returned length counts: the digits after it are not read.
  long long v = 0;
  // The length is 3, so "12345" gives 123.
  ASSERT_TRUE(taps::ParseDecimal("12345", 3, &v));
  EXPECT_EQ(v, 123);
}

TEST(TapContractTest, HostProcessIsTheOneNamedInProcessId) {
  RegistryFolder reg;
  EXPECT_FALSE(taps::IsHostProcess());  // no key: it is made, nothing read
  HKEY k = nullptr;
  // RegOpenKeyEx does not create a key, so success here shows that the call above made it.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_FALSE(taps::IsHostProcess());  // key without the value
  SetHostString("ProcessID", std::to_string(::getpid()));
  EXPECT_TRUE(taps::IsHostProcess());
  SetHostString("ProcessID", "-1");
  EXPECT_FALSE(taps::IsHostProcess());
  SetHostString("ProcessID", std::to_string(::getpid() + 1));
  EXPECT_FALSE(taps::IsHostProcess());
}

TEST(TapContractTest, VolumeGain) {
  RegistryFolder reg;
  EXPECT_DOUBLE_EQ(taps::ReadVolumeGain(), 0.5);
  // Values outside 0 to 100 fall back to 0.5 instead of being clamped: "150" does not give 1.0,
  // nor "-3" 0.0.
  const std::pair<const char*, double> cases[] = {{"150", 0.5}, {"0", 0.0},  {"100", 1.0},
                                                  {"75", 0.75}, {"", 0.5},   {"-3", 0.5}};
  for (const auto& [text, gain] : cases) {
    SetHostString("Volume", text);
    EXPECT_DOUBLE_EQ(taps::ReadVolumeGain(), gain) << text;
  }
}

TEST(TapContractTest, ScaleFactorIsADwordOf65536ths) {
  RegistryFolder reg;
  double factor = 0.25;
  taps::ReadScaleFactor(taps::kKinemodKey, &factor);
  EXPECT_DOUBLE_EQ(factor, 0.25);  // missing: unchanged
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, taps::kKinemodKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // As a number this text would give 0.5 too, so the unchanged 0.25 shows that the type is
  // checked.
  const BYTE text[] = {'3', '2', '7', '6', '8'};
  RegSetValueEx(k, "ScaleFactor", 0, REG_SZ, text, sizeof text);
  taps::ReadScaleFactor(taps::kKinemodKey, &factor);
  EXPECT_DOUBLE_EQ(factor, 0.25);  // a REG_SZ is ignored
  // Lowest byte first: 0x8000 is 32,768, and 32,768 / 65,536 is 0.5.
  const BYTE dword[] = {0x00, 0x80, 0x00, 0x00};  // 32,768
  RegSetValueEx(k, "ScaleFactor", 0, REG_DWORD, dword, sizeof dword);
  RegCloseKey(k);
  taps::ReadScaleFactor(taps::kKinemodKey, &factor);
  EXPECT_DOUBLE_EQ(factor, 0.5);
}

}  // namespace
