// The audio plug-in file as GStreamer loads it: element "sonimod", its
// properties and the streams it takes.
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "plugins/taps/tests/TapTestUtil.h"

namespace {

// GStreamer is initialised once for the suite, after GST_REGISTRY is set, because gst_init reads
// that variable. Each test gets its own reg_, constructed before the test body, so the values one
// test stores are not there for the next.
class SonimodElementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("GST_REGISTRY", (std::string(TAPS_BUILD_DIR) + "/gst-registry.bin").c_str(), 1);
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(SONIMOD_PLUGIN, &error);
    ASSERT_NE(plugin, nullptr) << (error ? error->message : "");
    gst_object_unref(plugin);
  }
  taptest::RegistryFolder reg_;
};

TEST_F(SonimodElementTest, PropertiesStandForTheEnableAndScaleInterfaces) {
  GstElement* plain = gst_element_factory_make("sonimod", nullptr);
  ASSERT_NE(plain, nullptr);
  // Starts at a value no scale factor would have, so the 1.0 below must come from the element.
  double factor = -1;
  g_object_get(plain, "scale-factor", &factor, nullptr);
  EXPECT_DOUBLE_EQ(factor, 1.0);  // nothing stored: full level
  gst_object_unref(plain);

  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, taps::kSonimodKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // Stored in 65536ths, so 32768 reads back as 0.5. The value has to be in place before the second
  // element is made, since that is the one expected to pick it up.
  const DWORD half = 32768;
  RegSetValueEx(k, "ScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&half), 4);
  RegCloseKey(k);
  GstElement* tap = gst_element_factory_make("sonimod", nullptr);
  ASSERT_NE(tap, nullptr);
  gboolean enabled = FALSE;
  g_object_get(tap, "enabled", &enabled, "scale-factor", &factor, nullptr);
  EXPECT_TRUE(enabled);
  EXPECT_DOUBLE_EQ(factor, 0.5);
  // Enabled, the element rewrites buffers; disabled, it passes them through.
  EXPECT_FALSE(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(tap)));
  // Both properties change in one call: the factor is still stored while the element is disabled,
  // and disabling alone must switch the base transform to passthrough.
  g_object_set(tap, "enabled", FALSE, "scale-factor", 0.25, nullptr);
  g_object_get(tap, "enabled", &enabled, "scale-factor", &factor, nullptr);
  EXPECT_FALSE(enabled);
  EXPECT_DOUBLE_EQ(factor, 0.25);
  EXPECT_TRUE(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(tap)));
  gst_object_unref(tap);
}

TEST_F(SonimodElementTest, TakesInterleavedIntegerAudioOfOneToEightChannels) {
  GstElement* tap = gst_element_factory_make("sonimod", nullptr);
  ASSERT_NE(tap, nullptr);
  GstPad* sink = gst_element_get_static_pad(tap, "sink");
  GstCaps* caps = gst_pad_query_caps(sink, nullptr);
  // Each refused entry departs from the accepted ones in a single respect: sample type, byte
  // order, channel count or layout. The rate of 7 shows that unusual rates are let through.
  struct Case {
    const char* caps;
    bool taken;
  } cases[] = {
      {"audio/x-raw,format=U8,layout=interleaved,rate=8000,channels=1", true},
      {"audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2", true},
      {"audio/x-raw,format=S24LE,layout=interleaved,rate=96000,channels=6", true},
      {"audio/x-raw,format=S32LE,layout=interleaved,rate=7,channels=8", true},
      {"audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2", false},
      {"audio/x-raw,format=S16BE,layout=interleaved,rate=48000,channels=2", false},
      {"audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=9", false},
      {"audio/x-raw,format=S16LE,layout=non-interleaved,rate=48000,channels=2", false},
  };
  for (const Case& c : cases) {
    GstCaps* want = gst_caps_from_string(c.caps);
    // gst_caps_can_intersect returns a gboolean, an integer type; comparing it with FALSE gives a
    // real bool to set against c.taken.
    EXPECT_EQ(gst_caps_can_intersect(caps, want) != FALSE, c.taken) << c.caps;
    gst_caps_unref(want);
  }
  // The queried caps and the static pad are both references owned by the caller, so they are
  // released along with the element.
  gst_caps_unref(caps);
  gst_object_unref(sink);
  gst_object_unref(tap);
}

}  // namespace
