// Arbitrary messages to the item box: the input's first two bytes choose the
// id (the list answer most of the time), the rest is the body, handed over
// whole, cut short and with a size that claims more than there is not at
// all. Each run feeds a live box whose grid keeps what it took, so entries
// pile up across messages of one input; a read past the message shows up
// under the sanitizer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/LobbyWindowFuzz.h"
#include "game/lobby/MyItemDlg.h"
#include "include/tavolex/MessageIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CMyItemDlg* box = [] {
    lobbyfuzz::StartWindows("fuzz_item_box");
    auto* dlg = new CMyItemDlg(nullptr);
    dlg->Create(IDD_MY_ITEM_DLG, nullptr);
    return dlg;
  }();
  if (size < 2) return 0;
  const uint16_t id = (data[0] & 1) ? MSG_CS_ITEM_LIST_ACK : static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint8_t* body = data + 2;
  const size_t n = size - 2;
  // The whole body, an entry's size exactly (padded with the input), and cut.
  std::vector<uint8_t> entry(MyItemInfo::kSize, 0);
  std::memcpy(entry.data(), body, n < entry.size() ? n : entry.size());
  for (std::vector<uint8_t> msg : {lobbyfuzz::Framed(id, body, n), lobbyfuzz::Framed(id, entry.data(), entry.size())}) {
    box->OnMessage(reinterpret_cast<msg_header*>(msg.data()), static_cast<int>(msg.size()), 0, 0);
    box->OnMessage(reinterpret_cast<msg_header*>(msg.data()), static_cast<int>(msg.size() < 4 ? msg.size() : 4), 0, 0);
  }
  // The grid laid out and painted with what it holds, then emptied now and
  // then so that it does not grow without end.
  if (CMyItemView* view = box->GetView()) {
    if (!view->Items().empty()) view->GetSelectedItem();
    if (view->Items().size() > 40 || (data[1] & 0x80)) box->RequestItemList();
  }
  QCoreApplication::processEvents();
  return 0;
}
