// Entering a large room of 1,000 visitors: 1,000 ROOMVISITORLIST documents
// read with the suite's XML reader into the room window's member map and its
// member list pane (the work a visitor entry does for the lists), next to
// parsing the same documents with pugixml alone. The counter "ratio" is room
// time / parse time, both measured in the same run; "ratio_cpu" the same on
// the thread's processor time.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "platform/xml/Markup.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/UserListFrame.h"

namespace {

constexpr int kVisitors = 1000;
constexpr DWORD kRoom = 9001;
constexpr DWORD kMe = 100;

std::vector<std::string> VisitorDocuments() {
  std::vector<std::string> docs;
  for (int i = 0; i < kVisitors; ++i) {
    const unsigned uin = 200000 + static_cast<unsigned>(i) * 7919 % 100000;
    docs.push_back("<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<ROOMVISITORLIST><RoomID>" +
                   std::to_string(kRoom) + "</RoomID><UIN>" + std::to_string(uin) +
                   "</UIN><STATUS>0</STATUS><NAME>游客" + std::to_string(i) + "</NAME><FACE>" +
                   std::to_string(i % 84) + "</FACE><RANK>" + std::to_string(i % 50 == 0 ? 4 : 0) +
                   "</RANK><FLAG>0</FLAG><MODE>0</MODE><MONEY>" + std::to_string(i * 1234) + "</MONEY><LEVEL>" +
                   std::to_string(i % 4) + "</LEVEL><RECEIVED>0</RECEIVED><MICINFO>0</MICINFO><ISVIP>" +
                   std::to_string(i % 9 == 0 ? 1 : 0) + "</ISVIP><CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>" +
                   std::to_string(i < 10 ? i + 1 : 0) + "</RICHERORDER></ROOMVISITORLIST>");
  }
  return docs;
}

std::string Child(CMarkup& xml, const char* name) { return xml.FindChildElem(name) ? xml.GetChildData() : ""; }
unsigned long long Number(const std::string& s) { return std::strtoull(s.c_str(), nullptr, 10); }

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// This thread's processor time: what the window's thread spends, whatever
// else the machine is busy with at the time.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One visitor entry as the room reads it: the values in the table's order
// into a member record and the member list.
void EnterVisitor(IMPTPChat::CIMPTPChatDlg* room, const std::string& doc) {
  CMarkup xml;
  if (!xml.SetDoc(doc) || !xml.FindElem("ROOMVISITORLIST")) abort();
  Number(Child(xml, "RoomID"));
  const DWORD uin = static_cast<DWORD>(Number(Child(xml, "UIN")));
  const DWORD status = static_cast<DWORD>(Number(Child(xml, "STATUS")));
  const std::string name = Child(xml, "NAME");
  const WORD face = static_cast<WORD>(Number(Child(xml, "FACE")));
  const WORD rank = static_cast<WORD>(Number(Child(xml, "RANK")));
  const WORD flag = static_cast<BYTE>(Number(Child(xml, "FLAG")));
  const WORD mode = static_cast<BYTE>(Number(Child(xml, "MODE")));
  const uint64_t money = Number(Child(xml, "MONEY"));
  const BYTE level = static_cast<BYTE>(Number(Child(xml, "LEVEL")));
  Number(Child(xml, "RECEIVED"));
  const WORD mic = static_cast<WORD>(Number(Child(xml, "MICINFO")));
  const BYTE vip = static_cast<BYTE>(Number(Child(xml, "ISVIP")));
  const WORD customFace = static_cast<WORD>(Number(Child(xml, "CUSTOMFACE")));
  const BYTE rich = static_cast<BYTE>(Number(Child(xml, "RICHERORDER")));
  room->AddMember(new IMPTPChat::CChatUserInfoEx(uin, name.c_str(), level, face, flag, mode, rank, status, money,
                                                 static_cast<BYTE>(mic & 3), vip, rich, customFace));
  room->UserListPane()->InsertMember(room->UserListPane()->GetMemberCount(), uin, name.c_str(),
                                     face + static_cast<int>(status) * 84, flag, rank, status, money, level, vip,
                                     rich);
  room->CountMembers();
  room->UpdateUserListTitle();
}

// Wall and thread time of parsing the documents alone.
std::pair<double, double> ParseOnly(const std::vector<std::string>& docs) {
  const auto start = std::chrono::steady_clock::now();
  const double startCpu = ThreadSeconds();
  for (const std::string& doc : docs) {
    pugi::xml_document xml;
    if (!xml.load_string(doc.c_str())) abort();
    for (pugi::xml_node child : xml.document_element().children()) benchmark::DoNotOptimize(child.text().get());
  }
  return {Seconds(start), ThreadSeconds() - startCpu};
}

class BenchHost : public IMBase {};

void BM_EnterLargeRoomOf1000Visitors(benchmark::State& state) {
  const std::vector<std::string> docs = VisitorDocuments();
  BenchHost host;
  IMBase::SetIMInstance(&host);
  IMContact me;
  me.number = kMe;
  me.nickname = "me";
  double roomTime = 0, parseTime = 0, roomCpu = 0, parseCpu = 0;
  for (auto _ : state) {
    auto* room = new IMPTPChat::CIMPTPChatDlg(kRoom, IMPTPChat::g_pPlugin, "IMPTPCHAT", IMPTPChat::ROOM_TYPE_LARGE,
                                              true, nullptr, me);
    if (room->UserListPane() == nullptr) abort();
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = ThreadSeconds();
    for (const std::string& doc : docs) EnterVisitor(room, doc);
    const double r = Seconds(start);
    roomCpu += ThreadSeconds() - startCpu;
    if (room->UserListPane()->GetMemberCount() != kVisitors) abort();
    const auto [p, pCpu] = ParseOnly(docs);
    state.SetIterationTime(r);
    roomTime += r;
    parseTime += p;
    parseCpu += pCpu;
    room->DestroyWindow();
  }
  IMBase::SetIMInstance(nullptr);
  const auto n = static_cast<double>(state.iterations());
  state.counters["room_s"] = roomTime / n;
  state.counters["pugixml_s"] = parseTime / n;
  state.counters["ratio"] = roomTime / parseTime;
  // The same on the thread's own clock: on a busy machine the wall clock
  // also counts the time other programs held the processor.
  state.counters["room_cpu_s"] = roomCpu / n;
  state.counters["pugixml_cpu_s"] = parseCpu / n;
  state.counters["ratio_cpu"] = roomCpu / parseCpu;
}
BENCHMARK(BM_EnterLargeRoomOf1000Visitors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (geteuid() == 0 && !getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  // The room's panes name their pages after the plug-in module's file.
  void* module = dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
  IMPTPChat::IMPTPChatPlugin plugin;
  plugin.SetModulHandle(static_cast<HINSTANCE>(module));
  plugin.m_MyUin = kMe;
  IMPTPChat::g_pPlugin = &plugin;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  IMPTPChat::g_pPlugin = nullptr;
  return 0;
}
