// The engine stand-in as its hosts meet it: found under the engine's name in
// the test's folder, recording the calls, answering as the environment says
// and calling the host back from a thread of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "avengine/session/MevoLibApi.h"
#include "platform/sys/Module.h"
#include "testing/fakemevo/FakeMevo.h"

namespace {

// The callback has no context argument, so what it receives goes into globals. They need no lock:
// the test reads them after send returns, and send waits for the callback.
std::thread::id g_callbackThread;
std::string g_signal;
uint32_t g_uin = 0;

void OnSignal(uint32_t uin, const char* data, int length) {
  g_callbackThread = std::this_thread::get_id();
  g_uin = uin;
  g_signal.assign(data, length);
}

TEST(FakeMevo, RecordsCallsAnswersAsToldAndCallsBackFromItsThread) {
  // mkdtemp overwrites the X's in place, so the template must be a writable array.
  char tmpl[] = "/tmp/fakemevo-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  // The fake appends to its log, so a fresh folder keeps lines of an earlier run out of the
  // comparison.
  const std::string log = std::string(tmpl) + "/log";
  ::setenv("FAKEMEVO_LOG", log.c_str(), 1);
  ::setenv("FAKEMEVO_VIDEO_FAILS", "1", 1);
  ::setenv("FAKEMEVO_INCOMING", "1", 1);

  HMODULE lib = LoadLibraryA("MevoDll.dll");
  ASSERT_NE(lib, nullptr) << plat::LastLoadError();
  auto get = reinterpret_cast<GetMevoSessionManagerFunc>(GetProcAddress(lib, "GetMevoSessionManager"));
  auto free = reinterpret_cast<FreeMevoSessionManagerFunc>(GetProcAddress(lib, "FreeMevoSessionManager"));
  auto send = reinterpret_cast<FakeMevoSendSignalFunc>(GetProcAddress(lib, "FakeMevoSendSignal"));
  ASSERT_TRUE(get && free && send) << "not the stand-in";
  MevoLibApiImpl* s = get();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(get(), s);
  EXPECT_FALSE(send(1, "x", 1));  // no callback yet

  AVServerAddress stun{"127.0.0.1", 7003}, relay{"127.0.0.1", 7001};
  s->Initialize(&stun, &relay, nullptr, OnSignal);
  ChannelCreateInfo info{7, reinterpret_cast<HWND>(0x1234), 1};
  EXPECT_TRUE(s->CreateChannel(&info, "\x01\x02", 2));
  // The call fails as the environment told it to, yet it is still logged.
  EXPECT_FALSE(s->StartVideoCapture(nullptr, true));
  // Adds no log line, since FAKEMEVO_LOG_QUERIES is not set here.
  EXPECT_FALSE(s->IsVideoCapturing());
  EXPECT_TRUE(s->StartAudioCapture(nullptr));
  EXPECT_TRUE(s->OnIncomingSignal(7, "ab", 2));
  // Six bytes, a zero and five letters: a callback that treated them as a C string would see an
  // empty one.
  ASSERT_TRUE(send(9, "\x00hello", 6));
  EXPECT_NE(g_callbackThread, std::this_thread::get_id());
  EXPECT_EQ(g_uin, 9u);
  EXPECT_EQ(g_signal, std::string("\x00hello", 6));
  EXPECT_EQ(free(), 1);
  // Unloading writes the last line, so the log is read only afterwards.
  FreeLibrary(lib);

  const auto lines = fakemevo::ReadLog(log);
  const std::vector<std::string> want = {"Initialize 127.0.0.1:7003 127.0.0.1:7001",
                                         "CreateChannel 7 1234 1 0102 2",
                                         "StartVideoCapture 0 1",
                                         "StartAudioCapture 0",
                                         "OnIncomingSignal 7 6162 2",
                                         "FreeMevoSessionManager",
                                         "unload"};
  EXPECT_EQ(lines, want);
  ::unsetenv("FAKEMEVO_LOG");
  ::unsetenv("FAKEMEVO_VIDEO_FAILS");
  ::unsetenv("FAKEMEVO_INCOMING");
  // The folder must be empty before rmdir can remove it.
  std::remove(log.c_str());
  ::rmdir(tmpl);
}

}  // namespace
