// Arbitrary replies to the buy dialog and to the rose present's password
// dialog, each under every id they take, with live windows so that every
// result is acted on. Message boxes and waits are answered at once; a read
// past the reply shows up under the sanitizer.
#include <QCoreApplication>
#include <QEvent>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/LobbyWindowFuzz.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/PresentDlg.h"
#include "include/tavolex/MessageIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lobbyfuzz::StartWindows("fuzz_item_shop");

  // The whole input, and the input cut to its first bytes (short replies).
  const size_t sizes[] = {size, size < 4 ? size : size_t{0}, size < 1 ? size_t{0} : size_t{1}};
  for (const uint16_t id : {MSG_CS_ITEM_BUY_ACK, MSG_RS_ITEM_BUY_ACK, MSG_CS_ITEM_PRESENT_ACK, MSG_RS_ITEM_PRESENT_ACK}) {
    for (const size_t n : sizes) {
      std::vector<uint8_t> reply = lobbyfuzz::Framed(id, data, n);
      CItemDlg dlg(nullptr);
      dlg.Create(IDD_ITEM_DLG, nullptr);
      dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
      // The bytes without their header.
      dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(n < 4 ? n : 4), 0, 0);
      dlg.DestroyWindow();
    }
  }
  for (const size_t n : sizes) {
    std::vector<uint8_t> reply = lobbyfuzz::Framed(MSG_RS_PRESENT_ROSE_ACK, data, n);
    CPresentRoseAskUserPassWord dlg(size & 1, size & 2 ? kEggItem : kRoseItem, static_cast<uint32_t>(size),
                                    10002, "Bob12", nullptr);
    dlg.Create(IDD_PRESENT_PASSWORD, nullptr);
    dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
    dlg.DestroyWindow();
  }
  // The windows' widgets go on a deferred delete; without this they would
  // pile up run after run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
