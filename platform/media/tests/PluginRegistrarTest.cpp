// The player's plug-in list: what a registration writes, byte for byte, how
// the list reads back in order, and the two test hooks.
#include "platform/media/PluginRegistrar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"

namespace {

// The refusal hook is set to this code, and the test expects the very same value back from the
// registration.
constexpr HRESULT kDenied = static_cast<HRESULT>(0x80070005u);
// {0055FC8B-70D9-4D64-AB7F-8CAAD4E71C86}
constexpr CLSID kVideo = {0x0055FC8B, 0x70D9, 0x4D64, {0xAB, 0x7F, 0x8C, 0xAA, 0xD4, 0xE7, 0x1C, 0x86}};
// {5CB83D86-ABDD-45B4-B97A-19E51282B8B0}
constexpr CLSID kAudio = {0x5CB83D86, 0xABDD, 0x45B4, {0xB9, 0x7A, 0x19, 0xE5, 0x12, 0x82, 0xB8, 0xB0}};
constexpr GUID kMajor = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Differs from kMajor in Data1 alone, so the first four stored bytes tell which of the two was
// written where.
constexpr GUID kSub = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Gives each test an empty registry store in a temporary folder and one registrar, and undoes the
// process-wide hooks afterwards.
class PluginRegistrarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/registrar-XXXXXX";
    // mkdtemp replaces the X characters in place, so the name is copied to m_dir only after the
    // call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
    plat::SetRegistryRoot(m_dir);
    ASSERT_EQ(CreateMediaPluginRegistrar(&m_registrar), S_OK);
  }
  void TearDown() override {
    // Still null when SetUp stopped at an earlier assertion, since TearDown runs even then.
    if (m_registrar) m_registrar->Release();
    plat::SetRegistrarCreateFailure(S_OK);
    plat::SetRegistrarRefusal(S_OK);
    plat::SetRegistryRoot("");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // Returns the stored bytes of one value of a plug-in's entry, terminator included, or a marker
  // text when the key or the value is missing. Without a key it returns early and leaves *type
  // untouched.
  static std::string Raw(const CLSID& clsid, const char* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    const std::string path = std::string(plat::kDspPluginsKey) + "\\" + plat::GuidToString(clsid);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[1024];
    // Goes in as the buffer's capacity and comes back as the number of bytes stored, which sets
    // the length of the result.
    DWORD size = sizeof buf;
    DWORD t = 0;
    std::string value = "<no value>";
    if (RegQueryValueEx(key, name, nullptr, &t, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS)
      value.assign(buf, size);
    if (type) *type = t;
    RegCloseKey(key);
    return value;
  }

  std::string m_dir;
  IWMPMediaPluginRegistrar* m_registrar = nullptr;
};

TEST_F(PluginRegistrarTest, RegistrationWritesTheListEntryByteForByte) {
  // The second pair swaps the two GUIDs, so writing them in the wrong order or repeating the first
  // pair would show.
  const DMO_PARTIAL_MEDIATYPE types[] = {{kMajor, kSub}, {kSub, kMajor}};
  ASSERT_EQ(m_registrar->WMPRegisterPlayerPlugin("Kinemod", "A video tap", nullptr, 1, WMP_PLUGINTYPE_DSP, kVideo, 2,
                                                 types),
            S_OK);
  DWORD type = 0;
  // The explicit length keeps the terminating zero, which is part of the stored value: seven
  // letters and one zero make 8 bytes.
  EXPECT_EQ(Raw(kVideo, "Name", &type), std::string("Kinemod\0", 8));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Raw(kVideo, "Description"), std::string("A video tap\0", 12));
  EXPECT_EQ(Raw(kVideo, "Priority", &type), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // Major type then subtype, each Data1..Data3 little-endian, then Data4.
  const std::string major("\x76\x69\x64\x73\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  const std::string sub("\x59\x55\x59\x32\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  // Two pairs of two 16-byte GUIDs, 64 bytes without any count or separator.
  EXPECT_EQ(Raw(kVideo, "MediaTypes", &type), major + sub + sub + major);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  // Registering again replaces the entry; null texts are stored empty.
  ASSERT_EQ(m_registrar->WMPRegisterPlayerPlugin(nullptr, nullptr, "uninstall", 7, WMP_PLUGINTYPE_DSP, kVideo, 1,
                                                 types),
            S_OK);
  EXPECT_EQ(Raw(kVideo, "Name"), std::string("\0", 1));
  // Down from 64 bytes to 32: the shorter list replaces the old one entirely.
  EXPECT_EQ(Raw(kVideo, "MediaTypes"), major + sub);

  EXPECT_EQ(m_registrar->WMPUnRegisterPlayerPlugin(WMP_PLUGINTYPE_DSP, kVideo), S_OK);
  EXPECT_EQ(Raw(kVideo, "Name"), "<no key>");
  // Nothing is left to remove, which is reported as S_FALSE, a success code, and not as an error.
  EXPECT_EQ(m_registrar->WMPUnRegisterPlayerPlugin(WMP_PLUGINTYPE_DSP, kVideo), S_FALSE);
}

TEST_F(PluginRegistrarTest, ListReadsBackInPriorityOrder) {
  const DMO_PARTIAL_MEDIATYPE video[] = {{kMajor, kSub}};
  // Registered first but with priority 2, so it has to come second in the list. A null type array
  // is accepted here because the count is 0.
  ASSERT_EQ(m_registrar->WMPRegisterPlayerPlugin("B", "b", nullptr, 2, WMP_PLUGINTYPE_DSP, kAudio, 0, nullptr), S_OK);
  ASSERT_EQ(m_registrar->WMPRegisterPlayerPlugin("A", "a", nullptr, 1, WMP_PLUGINTYPE_DSP, kVideo, 1, video), S_OK);
  // An entry that does not read back is left out.
  HKEY junk = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (std::string(plat::kDspPluginsKey) + "\\not-a-clsid").c_str(), 0,
                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &junk, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(junk);
  const std::vector<plat::DspPlugin> list = plat::ReadDspPlugins();
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].clsid, kVideo);
  EXPECT_EQ(list[0].name, "A");
  EXPECT_EQ(list[0].description, "a");
  EXPECT_EQ(list[0].priority, 1u);
  ASSERT_EQ(list[0].mediaTypes.size(), 1u);
  EXPECT_EQ(list[0].mediaTypes[0].type, kMajor);
  EXPECT_EQ(list[0].mediaTypes[0].subtype, kSub);
  EXPECT_EQ(list[1].clsid, kAudio);
  EXPECT_TRUE(list[1].mediaTypes.empty());
}

TEST_F(PluginRegistrarTest, HooksMakeCreationFailAndRegistrationsRefused) {
  plat::SetRegistrarRefusal(kDenied);
  const DMO_PARTIAL_MEDIATYPE video[] = {{kMajor, kSub}};
  EXPECT_EQ(m_registrar->WMPRegisterPlayerPlugin("A", "a", nullptr, 1, WMP_PLUGINTYPE_DSP, kVideo, 1, video),
            kDenied);
  // A refused registration must leave no trace, not even an empty key.
  EXPECT_EQ(Raw(kVideo, "Name"), "<no key>");
  plat::SetRegistrarRefusal(S_OK);
  EXPECT_EQ(m_registrar->WMPRegisterPlayerPlugin("A", "a", nullptr, 1, GUID_NULL, kVideo, 1, video), E_INVALIDARG);
  // Null types with a count of 1 are an error, unlike the null with a count of 0 that is accepted
  // elsewhere.
  EXPECT_EQ(m_registrar->WMPRegisterPlayerPlugin("A", "a", nullptr, 1, WMP_PLUGINTYPE_DSP, kVideo, 1, nullptr),
            E_POINTER);

  plat::SetRegistrarCreateFailure(E_OUTOFMEMORY);
  // A non-null dummy, so that the check below proves a failed creation sets the pointer to null.
  IWMPMediaPluginRegistrar* other = reinterpret_cast<IWMPMediaPluginRegistrar*>(1);
  EXPECT_EQ(CreateMediaPluginRegistrar(&other), E_OUTOFMEMORY);
  EXPECT_EQ(other, nullptr);
  plat::SetRegistrarCreateFailure(S_OK);
  ASSERT_EQ(CreateMediaPluginRegistrar(&other), S_OK);
  void* same = nullptr;
  EXPECT_EQ(other->QueryInterface(IID_IWMPMediaPluginRegistrar, &same), S_OK);
  EXPECT_EQ(same, other);
  // Two releases for two references: one from the creation, one from QueryInterface.
  other->Release();
  other->Release();
}

}  // namespace
