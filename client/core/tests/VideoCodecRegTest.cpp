/*
 * Calls RegisterVideoCodec against a scratch registry and Windows folder, then checks the registry
 * entries, the line in system.ini and the message box. The entries are written only when neither
 * the icm key nor the description exists, and the box appears when the H.264 library cannot be
 * loaded.
 */
#include "client/core/VideoCodecReg.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/Registry.h"
#include "client/core/tests/DataListsTestFolder.h"
#include "platform/ui/MessageBox.h"

namespace {

constexpr const char* kIcm = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaResources\\icm\\vidc.ZETV";
constexpr const char* kDesc = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc";
constexpr const char* kDrivers32 = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32";

class VideoCodecRegTest : public DataScratch {
 protected:
  std::string Value(const char* key, const char* name) {
    // The preset text survives a failed read, so a missing value differs from an empty one.
    std::string out = "<none>";
    reg_.GetStringValue(key, name, &out);
    return out;
  }
  // The library name decides whether the message box is expected; the folder keeps the real
  // system.ini out of reach.
  VideoCodecPlaces Places(const char* library) {
    VideoCodecPlaces p;
    p.windowsFolder = root_ + "/windows";
    p.h264Library = library;
    return p;
  }
  CRegistry reg_;
  plat::ui::RecordingAnswerer answers_;
};

TEST_F(VideoCodecRegTest, AnUnregisteredCodecGetsEveryEntry) {
  // The path climbs out of the program folder to reach the windows folder that Places names.
  Put("../windows/system.ini", "[drivers32]\r\nmsacm.imaadpcm=imaadp32.acm\r\n");
  RegisterVideoCodec(Places("libno-such-h264-encoder.so"));

  EXPECT_TRUE(reg_.KeyExists(kIcm));
  EXPECT_EQ(Value(kIcm, "Description"), "Zetv MPEG-4 Video Codec");
  EXPECT_EQ(Value(kIcm, "Driver"), "Zetv.dll");
  EXPECT_EQ(Value(kIcm, "FriendlyName"), "ZETV");
  EXPECT_EQ(Value(kDesc, "Zetv.dll"), "Zetv MPEG-4 Video Codec");
  EXPECT_EQ(Value(kDrivers32, "vidc.ZETV"), "Zetv.dll");
  // The new line joins the existing section after its last entry, with the same line ends.
  EXPECT_NE(Get("../windows/system.ini").find("[drivers32]\r\nmsacm.imaadpcm=imaadp32.acm\r\nvidc.ZETV=Zetv.dll\r\n"),
            std::string::npos);

  const auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "视频驱动未安装");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
}

TEST_F(VideoCodecRegTest, AHalfPresentRegistrationIsLeftAsItIs) {
  for (const char* present : {"desc", "icm"}) {
    // Each pass gets its own registry, or the description from the first would still be there in
    // the second.
    plat::SetRegistryRoot(root_ + "/registry-" + present);
    if (std::string(present) == "desc") {
      ASSERT_TRUE(reg_.CreateKey(kDesc));
      ASSERT_TRUE(reg_.SetStringValue(kDesc, "Zetv.dll", "described"));
    } else {
      ASSERT_TRUE(reg_.CreateKey(kIcm));
    }
    // libc.so.6 stands in as a library that loads, so no box is due.
    RegisterVideoCodec(Places("libc.so.6"));
    EXPECT_EQ(reg_.KeyExists(kIcm), std::string(present) == "icm") << present;
    EXPECT_EQ(Value(kIcm, "Driver"), "<none>") << present;
    EXPECT_EQ(Value(kDrivers32, "vidc.ZETV"), "<none>") << present;
  }
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

TEST_F(VideoCodecRegTest, WithoutSystemIniTheRegistryAloneIsWritten) {
  RegisterVideoCodec(Places("libc.so.6"));
  EXPECT_EQ(Value(kDrivers32, "vidc.ZETV"), "Zetv.dll");
  // A missing system.ini is not created.
  EXPECT_FALSE(Has("../windows/system.ini"));
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

TEST_F(VideoCodecRegTest, TheMachinesH264EncoderLoads) {
  // The default library name has to load on the machine running the tests.
  EXPECT_TRUE(H264EncoderAvailable(VideoCodecPlaces{}.h264Library));
  EXPECT_FALSE(H264EncoderAvailable("libno-such-h264-encoder.so"));
}

}  // namespace
