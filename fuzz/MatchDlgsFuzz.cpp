// Arbitrary sign-up results (0x312F), queue notices (0x3131), queue exit
// answers (0x3132) and match entry replies, handed to live dialogs so that
// every value is acted on. Message boxes are answered with their first
// button, then with Yes; modal dialogs end at once. A read past a reply shows
// up under the sanitizer.
#include <QCoreApplication>
#include <QEvent>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/LobbyWindowFuzz.h"
#include "game/lobby/MatchDlgs.h"
#include "game/lobby/WaitConnectRoomDlg.h"
#include "include/tavolex/MessageIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lobbyfuzz::StartWindows("fuzz_match_dlgs");

  const size_t sizes[] = {size, size < 1 ? size : size_t{1}, size < 5 ? size : size_t{5}};
  // The input as a match entry reply of every length the sizes give.
  for (const size_t n : sizes) {
    const MatchEntryFacts facts = MatchEntryFacts::Read(data, n);
    lobbyfuzz::g_sink = lobbyfuzz::g_sink + facts.title.size() + facts.fee + facts.pair + facts.webOnly;
  }
  CWaitConnectRoomDlg wait(nullptr, nullptr, kConnectMatchEnter);
  wait.KeepReply(data, size);
  for (const bool yes : {false, true}) {
    lobbyfuzz::g_yes = yes;
    for (const size_t n : sizes) {
      std::vector<uint8_t> result = lobbyfuzz::Framed(MSG_RS_MATCH_SIGN_ACK, data, n);
      CMatchSignDlg sign(nullptr, nullptr, &wait);
      sign.Create(IDD_MATCH_SIGN, nullptr);
      sign.OnMessage(reinterpret_cast<msg_header*>(result.data()), static_cast<int>(result.size()), 0, 0);
      sign.DestroyWindow();
      CAntiMatchSignDlg anti(nullptr, nullptr, &wait);
      anti.Create(IDD_ANTI_MATCH_SIGN, nullptr);
      anti.OnMessage(reinterpret_cast<msg_header*>(result.data()), static_cast<int>(result.size()), 0, 0);
      anti.DestroyWindow();

      CMatchQueueDlg queue(nullptr, nullptr);
      queue.Create(IDD_MATCH_QUEUE, nullptr);
      for (const uint16_t id : {MSG_RS_MATCH_QUEUE_STATE, MSG_RS_MATCH_QUEUE_EXIT_ACK}) {
        std::vector<uint8_t> notice = lobbyfuzz::Framed(id, data, n);
        queue.OnMessage(reinterpret_cast<msg_header*>(notice.data()), static_cast<int>(notice.size()), 0, 0);
        // The header alone.
        queue.OnMessage(reinterpret_cast<msg_header*>(notice.data()), 4, 0, 0);
      }
      queue.DestroyWindow();
      // The windows' widgets go on a deferred delete; without a loop turning
      // here they would pile up run after run.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  return 0;
}
