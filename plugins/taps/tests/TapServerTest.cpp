// The tap modules as class servers: regsvr32 (a real process) registers both
// classes of each module and its entry in the player's plug-in list, and /u
// takes them away again; CoCreateInstance makes a working tap once the class
// is registered; the registrar's failure and refusal stop the class keys.
#include "plugins/taps/TapServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Dmo.h"
#include "platform/com/PropertyPages.h"
#include "platform/media/DspFilterBin.h"
#include "platform/registry/WinReg.h"
#include "plugins/taps/Kinemod.h"
#include "plugins/taps/Sonimod.h"
#include "plugins/taps/TapShared.h"
#include "plugins/taps/tests/ChildProcess.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

// Gives each test an empty registry in a temporary folder, shared by the test process and the
// programs it starts. That lets a test register a module in a regsvr32 process and read the result
// here.
class TapServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tapserver-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ::setenv("TALVO_REGISTRY_ROOT", m_dir.c_str(), 1);
    // The environment variable above is inherited by child processes; this call switches the test
    // process itself.
    plat::SetRegistryRoot(m_dir);
  }
  void TearDown() override {
    // These two settings belong to the whole process. Clearing them here also covers a test that
    // an ASSERT ended before its own reset, which would otherwise make later registrations fail.
    plat::SetRegistrarCreateFailure(S_OK);
    plat::SetRegistrarRefusal(S_OK);
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    std::error_code ec;
    // With an error code passed in, a folder that cannot be removed does not throw out of the
    // teardown.
    std::filesystem::remove_all(m_dir, ec);
  }
  // Returns the exit code, or -1 when the program does not start within 10 seconds, does not
  // finish within 60 or crashes, so a comparison with 0 catches all of these.
  static int Regsvr32(const QStringList& args) {
    QProcess process;
    process.start(REGSVR32, args);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  // Reads a text value; a null name means the key's default value. A missing key and a missing
  // value give different marker texts, so a test can tell a removed key from one that merely lost
  // its value.
  static std::string Text(HKEY root, const std::string& key, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[1024];
    // One byte is held back for the terminator. The query replaces size with the number of bytes
    // it stored, which is where the terminator then goes.
    DWORD size = sizeof buf - 1;
    DWORD type = 0;
    std::string value = "<no value>";
    if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS) {
      buf[size] = '\0';
      value = buf;
    }
    RegCloseKey(k);
    return value;
  }
  static std::string Class(const CLSID& clsid) { return "CLSID\\" + plat::GuidToString(clsid); }
  // ASSERT_EQ returns from the function it stands in, so this helper has to return void.
  static void SetDword(HKEY root, const char* path, const char* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
  }

  // The object names its module's page class, in task memory.
  static void ExpectOwnPage(IUnknown* object, const CLSID& page) {
    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], page);
    // The array belongs to the caller once GetPages succeeds. The interface is released as well,
    // because a reference left over would keep the module's DllCanUnloadNow at S_FALSE.
    CoTaskMemFree(list.pElems);
    pages->Release();
  }

  std::string m_dir;
};

TEST_F(TapServerTest, Regsvr32RegistersBothModulesAndTakesThemAwayAgain) {
  // Settings of the taps and the host's mark, which registration leaves alone.
  SetDword(HKEY_CURRENT_USER, taps::kKinemodKey, taps::kScaleFactorValue, 16384);
  // Both numbers are read back after the modules are unregistered, at the end of the test.
  SetDword(HKEY_LOCAL_MACHINE, taps::kHostKey, taps::kProcessIdValue, 4242);

  ASSERT_EQ(Regsvr32({"/s", KINEMOD_PLUGIN}), 0);
  ASSERT_EQ(Regsvr32({"/s", SONIMOD_PLUGIN}), 0);
  const struct {
    CLSID clsid;
    const char* description;
    const char* module;
  } classes[] = {
      {taps::CLSID_Kinemod, "Kinemod Class", KINEMOD_PLUGIN},
      {taps::CLSID_KinemodPropPage, "Kinemod PropertyPage Class", KINEMOD_PLUGIN},
      {taps::CLSID_Sonimod, "Sonimod Class", SONIMOD_PLUGIN},
      {taps::CLSID_SonimodPropPage, "Sonimod PropertyPage Class", SONIMOD_PLUGIN},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, Class(c.clsid), nullptr), c.description);
    // The module is registered under its canonical path, with links and relative parts resolved,
    // so the build's own spelling of the path is resolved before comparing.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, Class(c.clsid) + "\\InprocServer32", nullptr),
              std::filesystem::canonical(c.module).string());
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, Class(c.clsid) + "\\InprocServer32", "ThreadingModel"), "Apartment");
  }

  const std::vector<plat::DspPlugin> list = plat::ReadDspPlugins();
  // An ASSERT, since both entries are indexed below.
  ASSERT_EQ(list.size(), 2u);
  // The order of the list is not part of the check: the entry with the video tap's class id is
  // picked wherever it stands. If neither entry has it, the first check below fails.
  const plat::DspPlugin& video = list[0].clsid == taps::CLSID_Kinemod ? list[0] : list[1];
  const plat::DspPlugin& audio = list[0].clsid == taps::CLSID_Kinemod ? list[1] : list[0];
  EXPECT_EQ(video.clsid, taps::CLSID_Kinemod);
  EXPECT_EQ(video.name, "Kinemod video tap");
  EXPECT_FALSE(video.description.empty());
  EXPECT_EQ(video.priority, 1u);
  // Compared position by position, so the order in which the module lists its formats counts, not
  // just the set.
  const GUID subtypes[] = {MEDIASUBTYPE_YV12,  MEDIASUBTYPE_YUY2,   MEDIASUBTYPE_UYVY,  MEDIASUBTYPE_RGB32,
                           MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555};
  ASSERT_EQ(video.mediaTypes.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(video.mediaTypes[i].type, MEDIATYPE_Video) << i;
    EXPECT_EQ(video.mediaTypes[i].subtype, subtypes[i]) << i;
  }
  EXPECT_EQ(audio.clsid, taps::CLSID_Sonimod);
  EXPECT_EQ(audio.name, "Sonimod audio tap");
  ASSERT_EQ(audio.mediaTypes.size(), 1u);
  EXPECT_EQ(audio.mediaTypes[0].type, taps::MEDIATYPE_Audio);
  EXPECT_EQ(audio.mediaTypes[0].subtype, taps::MEDIASUBTYPE_PCM);

  ASSERT_EQ(Regsvr32({"/s", "/u", KINEMOD_PLUGIN}), 0);
  ASSERT_EQ(Regsvr32({"/s", "/u", SONIMOD_PLUGIN}), 0);
  // The whole class key has to be gone, not only its default value.
  for (const auto& c : classes) EXPECT_EQ(Text(HKEY_CLASSES_ROOT, Class(c.clsid), nullptr), "<no key>");
  EXPECT_TRUE(plat::ReadDspPlugins().empty());
  DWORD value = 0, size = sizeof value;
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, taps::kKinemodKey, 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(k, taps::kScaleFactorValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 16384u);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, KEY_READ, &k), ERROR_SUCCESS);
  // The query uses size for the buffer's length on the way in and the stored length on the way
  // out, so it is set again before reuse.
  size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(k, taps::kProcessIdValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 4242u);
  RegCloseKey(k);
}

TEST_F(TapServerTest, CoCreateInstanceMakesAWorkingTapOnceRegistered) {
  IMediaObject* tap = nullptr;
  // With nothing registered the class is unknown, which also shows that the success further down
  // comes from the registration.
  EXPECT_EQ(CoCreateInstance(taps::CLSID_Kinemod, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                             reinterpret_cast<void**>(&tap)),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(Regsvr32({"/s", KINEMOD_PLUGIN}), 0);
  ASSERT_EQ(CoCreateInstance(taps::CLSID_Kinemod, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                             reinterpret_cast<void**>(&tap)),
            S_OK);
  DWORD in = 0, out = 0;
  EXPECT_EQ(tap->GetStreamCount(&in, &out), S_OK);
  EXPECT_EQ(in, 1u);
  EXPECT_EQ(out, 1u);
  void* custom = nullptr;
  EXPECT_EQ(tap->QueryInterface(taps::IID_IKinemod, &custom), S_OK);
  // QueryInterface added a reference. Without this release the module would still count a live
  // object when the tap is released below.
  static_cast<IUnknown*>(custom)->Release();
  ExpectOwnPage(tap, taps::CLSID_KinemodPropPage);

  // RTLD_NOLOAD yields a handle only if the module is already loaded, so this shows that
  // CoCreateInstance loaded it. The handle also keeps the module mapped while its functions are
  // called after the last object has gone.
  void* module = ::dlopen(KINEMOD_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // The tap is the one object alive here; its release turns the answer to S_OK.
  EXPECT_EQ(canUnload(), S_FALSE);
  tap->Release();
  EXPECT_EQ(canUnload(), S_OK);

  // The page class comes from the same module, and its objects count too.
  IPropertyPage* page = nullptr;
  ASSERT_EQ(CoCreateInstance(taps::CLSID_KinemodPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&page)),
            S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  page->Release();
  EXPECT_EQ(canUnload(), S_OK);
  // A class the module does not serve.
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(::dlsym(module, "DllGetClassObject"));
  ASSERT_NE(getClass, nullptr);
  void* factory = nullptr;
  // Each module serves its own two classes: the video module refuses the audio tap's page.
  EXPECT_EQ(getClass(taps::CLSID_SonimodPropPage, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  ::dlclose(module);

  // The audio tap the same way.
  ASSERT_EQ(Regsvr32({"/s", SONIMOD_PLUGIN}), 0);
  // IUnknown is enough here, as the object is only queried and released; asking for IID_ISonimod
  // still proves that it has its own interface.
  IUnknown* audio = nullptr;
  ASSERT_EQ(CoCreateInstance(taps::CLSID_Sonimod, nullptr, CLSCTX_INPROC_SERVER, taps::IID_ISonimod,
                             reinterpret_cast<void**>(&audio)),
            S_OK);
  ExpectOwnPage(audio, taps::CLSID_SonimodPropPage);
  audio->Release();
}

TEST_F(TapServerTest, RegistrarFailureOrRefusalWritesNoClassKeys) {
  // The value has its top bit set, so it needs the cast to become a negative HRESULT, which is
  // what marks a failure.
  constexpr HRESULT kDenied = static_cast<HRESULT>(0x80070005u);
  for (const char* path : {KINEMOD_PLUGIN, SONIMOD_PLUGIN}) {
    SCOPED_TRACE(path);
    // The module is loaded into the test process because the registrar's failure settings act here
    // and would not reach a regsvr32 process.
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto reg = reinterpret_cast<DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<DllUnregisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(unreg, nullptr);
    // Compared as std::string, so the texts decide and not the addresses of two literals.
    const CLSID tapClass = std::string(path) == KINEMOD_PLUGIN ? taps::CLSID_Kinemod : taps::CLSID_Sonimod;

    // When the registrar cannot be created, both directions hand its error back unchanged.
    plat::SetRegistrarCreateFailure(E_OUTOFMEMORY);
    EXPECT_EQ(reg(), E_OUTOFMEMORY);
    EXPECT_EQ(unreg(), E_OUTOFMEMORY);
    plat::SetRegistrarCreateFailure(S_OK);
    // Here the registrar is created but turns the registration down, a separate path with its own
    // error code.
    plat::SetRegistrarRefusal(kDenied);
    EXPECT_EQ(reg(), kDenied);
    plat::SetRegistrarRefusal(S_OK);
    // Checked after both kinds of failure: neither a class key nor a plug-in list entry may remain
    // from a registration that failed.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, Class(tapClass), nullptr), "<no key>");
    EXPECT_TRUE(plat::ReadDspPlugins().empty());

    // Creation failing on the way out leaves what was registered.
    EXPECT_EQ(reg(), S_OK);
    plat::SetRegistrarCreateFailure(E_OUTOFMEMORY);
    EXPECT_EQ(unreg(), E_OUTOFMEMORY);
    plat::SetRegistrarCreateFailure(S_OK);
    // The class key survives the failed attempt, so the unregistration can be repeated, and the
    // next call succeeds.
    EXPECT_NE(Text(HKEY_CLASSES_ROOT, Class(tapClass), nullptr), "<no key>");
    EXPECT_EQ(unreg(), S_OK);
    // Both passes of the loop use the same registry. The second one expects an empty plug-in list,
    // so the first has to clean up after itself.
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, Class(tapClass), nullptr), "<no key>");
    ::dlclose(module);
  }
}

// The names of the element factories in a bin, in the bin's order.
std::vector<std::string> FactoriesIn(GstElement* bin) {
  std::vector<std::string> names;
  GstIterator* it = gst_bin_iterate_sorted(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  // Ends at the first result other than OK, which covers the normal end as well as an error or a
  // bin that changed meanwhile.
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    // The sorted iterator runs from the sink end to the source end. Inserting at the front turns
    // this round: for a stream from a to b it yields b, then a, and the result is {a, b}.
    names.insert(names.begin(), GST_OBJECT_NAME(gst_element_get_factory(e)));
    // Drops the value's reference to the element and readies it for the next one.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return names;
}

TEST_F(TapServerTest, FilterBinsHoldTheRegisteredTapsOfTheirKind) {
  ::setenv("GST_REGISTRY", (m_dir + "/gst-registry.bin").c_str(), 1);
  // GStreamer loads its plug-in registry during this call, so GST_REGISTRY has to be set before
  // it.
  gst_init(nullptr, nullptr);
  // Nothing listed: no bin.
  EXPECT_EQ(plat::CreateDspFilterBin(plat::DspKind::Video), nullptr);
  EXPECT_EQ(plat::CreateDspFilterBin(plat::DspKind::Audio), nullptr);

  ASSERT_EQ(Regsvr32({"/s", KINEMOD_PLUGIN}), 0);
  // The video tap alone gives no audio bin: listed plug-ins are chosen by kind.
  EXPECT_EQ(plat::CreateDspFilterBin(plat::DspKind::Audio), nullptr);
  ASSERT_EQ(Regsvr32({"/s", SONIMOD_PLUGIN}), 0);

  GstElement* video = plat::CreateDspFilterBin(plat::DspKind::Video);
  ASSERT_NE(video, nullptr);
  // Turns a floating reference into one the test owns, which the unref at the end of the block
  // gives back.
  gst_object_ref_sink(video);
  EXPECT_EQ(FactoriesIn(video), std::vector<std::string>{"kinemod"});
  // The bin has to show a sink pad of its own for a stream to be linked to it. The call returns a
  // new reference, or null if there is no such pad.
  GstPad* pad = gst_element_get_static_pad(video, "sink");
  EXPECT_NE(pad, nullptr);
  if (pad) gst_object_unref(pad);
  gst_object_unref(video);

  GstElement* audio = plat::CreateDspFilterBin(plat::DspKind::Audio);
  ASSERT_NE(audio, nullptr);
  gst_object_ref_sink(audio);
  EXPECT_EQ(FactoriesIn(audio), std::vector<std::string>{"sonimod"});
  gst_object_unref(audio);

  // Taken off the list again: no bin.
  ASSERT_EQ(Regsvr32({"/s", "/u", SONIMOD_PLUGIN}), 0);
  // An audio bin could be made a moment ago, so null here shows that the list is read anew for
  // each call.
  EXPECT_EQ(plat::CreateDspFilterBin(plat::DspKind::Audio), nullptr);
}

// The player plays an Ogg file (Theora, Vorbis) through playbin with the
// registered taps as its filters, and frames and chunks go through both.
TEST_F(TapServerTest, PlayerPlaysAnOggFileThroughTheRegisteredTaps) {
  ::setenv("GST_REGISTRY", (m_dir + "/gst-registry.bin").c_str(), 1);
  ASSERT_EQ(Regsvr32({"/s", KINEMOD_PLUGIN}), 0);
  ASSERT_EQ(Regsvr32({"/s", SONIMOD_PLUGIN}), 0);
  QProcess player;
  player.start(TAPPLAYER, {"--ogg", QString::fromStdString(m_dir + "/test.ogg"), "--frames", "20", "--no-pid"});
  ASSERT_TRUE(player.waitForStarted(10000));
  ASSERT_TRUE(player.waitForFinished(120000));
  const QString out = QString::fromUtf8(player.readAllStandardOutput());
  EXPECT_EQ(player.exitCode(), 0) << out.toStdString() << player.readAllStandardError().toStdString();
  // The player prints "video", a count, "audio" and a count on one line, so a space is enough to
  // split on; the line's end stays on the last word and is trimmed there.
  const QStringList words = out.split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(words.size(), 4) << out.toStdString();
  EXPECT_EQ(words[0], "video");
  EXPECT_EQ(words[1].toInt(), 20);  // every frame went through the video tap
  EXPECT_EQ(words[2], "audio");
  // --frames fixes the number of video frames only, so the audio count just has to be above zero.
  EXPECT_GT(words[3].trimmed().toInt(), 0);
}

// The same file played inside the host (the player names itself in
// ProcessID): a video reader and an audio reader beside it take frames and
// chunks from the registered taps while it plays.
TEST_F(TapServerTest, ReadersGetFramesAndChunksWhileThePlayerPlaysTheOggFile) {
  // Both are declared ahead of the child processes and so are destroyed after them, at the end of
  // the test.
  taptest::VideoMemoryTurn videoTurn;
  taptest::AudioMemoryTurn audioTurn;
  ::setenv("GST_REGISTRY", (m_dir + "/gst-registry.bin").c_str(), 1);
  ASSERT_EQ(Regsvr32({"/s", KINEMOD_PLUGIN}), 0);
  ASSERT_EQ(Regsvr32({"/s", SONIMOD_PLUGIN}), 0);
  const std::string frameFile = m_dir + "/frame.bgr", audioFile = m_dir + "/audio.pcm";
  // Three frames of 160 × 120 and five 40 ms chunks (2,560 bytes each).
  taptest::Child video({TAPREADER, "--width", "160", "--height", "120", "--frames", "3", "--timeout", "90000",
                        "--out", frameFile});
  taptest::Child audio({TAPREADER, "--audio", "--bytes", "12800", "--timeout", "90000", "--out", audioFile});
  // Both readers have to be waiting before the player starts, or the short file could play past
  // them.
  ASSERT_TRUE(video.WaitOutput("ready", 30000)) << video.Output();
  ASSERT_TRUE(audio.WaitOutput("ready", 30000)) << audio.Output();
  // Without --no-pid the player names itself as the host, which the taps need before they feed the
  // readers.
  taptest::Child player({TAPPLAYER, "--ogg", m_dir + "/host.ogg", "--frames", "40"});
  EXPECT_EQ(player.Wait(150000), 0) << player.Output();
  EXPECT_EQ(video.Wait(60000), 0) << video.Output();
  EXPECT_NE(video.Output().find("frames 3"), std::string::npos) << video.Output();
  EXPECT_EQ(audio.Wait(60000), 0) << audio.Output();

  std::ifstream f(frameFile, std::ios::binary);
  const std::vector<char> frame((std::istreambuf_iterator<char>(f)), {});
  // 160 × 120 × 3 is 57,600 bytes, the size of one frame, although the reader takes three.
  ASSERT_EQ(frame.size(), 160u * 120 * 3);
  // The test picture's bars, not black.
  size_t lit = 0;
  // char may be signed, and a full 255 would then compare as -1 and not count as lit.
  for (char b : frame) lit += static_cast<unsigned char>(b) > 64;
  EXPECT_GT(lit, frame.size() / 4);

  std::ifstream a(audioFile, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(a)), {});
  // At least the bytes asked for, and whole chunks only: 12,800 is five times 2,560.
  ASSERT_GE(raw.size(), 12800u);
  EXPECT_EQ(raw.size() % 2560, 0u);
  // The tone at the tap's default gain, not silence.
  int peak = 0;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    // Samples are 16-bit, low byte first: 0x10, 0x27 gives 0x2710, which is 10,000. The unsigned
    // casts keep a low byte of 0x80 or more from spreading its sign over the high byte.
    const auto s = static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8);
    // Widened to int first, because the absolute value of -32,768 does not fit in 16 bits.
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  EXPECT_GT(peak, 4000);
}

}  // namespace
