// The plug-in file as GStreamer loads it: element "kinemod" and its properties.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

#include "plugins/taps/tests/TapTestUtil.h"

namespace {

// GST_REGISTRY has to be in the environment before gst_init, which reads it, so the plug-in cache
// lands in the build folder and not in the user's own. Loading happens once for the suite, while
// reg_ is built anew for each test.
class KinemodElementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("GST_REGISTRY", (std::string(TAPS_BUILD_DIR) + "/gst-registry.bin").c_str(), 1);
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(KINEMOD_PLUGIN, &error);
    ASSERT_NE(plugin, nullptr) << (error ? error->message : "");
    // Drops just the caller's reference; the loaded plug-in stays registered, so
    // gst_element_factory_make still finds "kinemod".
    gst_object_unref(plugin);
  }
  taptest::RegistryFolder reg_;
};

TEST_F(KinemodElementTest, PropertiesStandForTheEnableAndScaleInterfaces) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, taps::kKinemodKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The stored value counts in 65536ths: 32768 / 65536 = 0.5, the factor expected below.
  const DWORD half = 32768;
  RegSetValueEx(k, "ScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&half), 4);
  RegCloseKey(k);

  GstElement* tap = gst_element_factory_make("kinemod", nullptr);
  ASSERT_NE(tap, nullptr);
  gboolean enabled = FALSE;
  double factor = -1;
  // The call is variadic, so the targets must be exactly a gboolean and a double, and nullptr ends
  // the list.
  g_object_get(tap, "enabled", &enabled, "scale-factor", &factor, nullptr);
  EXPECT_TRUE(enabled);
  EXPECT_DOUBLE_EQ(factor, 0.5);  // read from the registry when the element was made
  g_object_set(tap, "enabled", FALSE, "scale-factor", 0.25, nullptr);
  g_object_get(tap, "enabled", &enabled, "scale-factor", &factor, nullptr);
  EXPECT_FALSE(enabled);
  EXPECT_DOUBLE_EQ(factor, 0.25);
  gst_object_unref(tap);
}

TEST_F(KinemodElementTest, TakesTheSevenFormatsAtAnySize) {
  GstElement* tap = gst_element_factory_make("kinemod", nullptr);
  ASSERT_NE(tap, nullptr);
  GstPad* sink = gst_element_get_static_pad(tap, "sink");
  GstCaps* caps = gst_pad_query_caps(sink, nullptr);
  for (const char* format : {"YV12", "YUY2", "UYVY", "BGRx", "BGR", "RGB16", "RGB15"}) {
    // An odd width and a height of 7 would fail to intersect if the template demanded even sizes
    // or a larger minimum.
    GstCaps* want = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, "width", G_TYPE_INT, 1921,
                                        "height", G_TYPE_INT, 7, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
    EXPECT_TRUE(gst_caps_can_intersect(caps, want)) << format;
    gst_caps_unref(want);
  }
  // I420 is YV12 with its two chroma planes in the other order, so a near relative is refused too.
  GstCaps* other = gst_caps_from_string("video/x-raw,format=I420,width=320,height=240");
  EXPECT_FALSE(gst_caps_can_intersect(caps, other));
  gst_caps_unref(other);
  gst_caps_unref(caps);
  gst_object_unref(sink);
  gst_object_unref(tap);
}

}  // namespace
