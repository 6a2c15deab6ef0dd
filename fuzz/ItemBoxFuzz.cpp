// Arbitrary messages to the item box: the input's first two bytes choose the
// id (the list answer most of the time), the rest is the body, handed over
// whole, cut short and with a size that claims more than there is not at
// all. Each run feeds a live box whose grid keeps what it took, so entries
// pile up across messages of one input; a read past the message shows up
// under the sanitizer.
#include <QApplication>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/lobby/MyItemDlg.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

namespace {

class Answerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override { return plat::ui::FirstAnswer(r.type); }
  bool AnswerDialog(UINT, CDialog* dialog) override {
    dialog->EndDialog(IDCANCEL);
    return true;
  }
};

std::vector<uint8_t> Message(uint16_t id, const uint8_t* data, size_t size) {
  std::vector<uint8_t> msg(4 + size);
  const size_t total = msg.size() > 0xFFFF ? 0xFFFF : msg.size();
  msg[0] = static_cast<uint8_t>(total);
  msg[1] = static_cast<uint8_t>(total >> 8);
  msg[2] = static_cast<uint8_t>(id);
  msg[3] = static_cast<uint8_t>(id >> 8);
  if (size) std::memcpy(msg.data() + 4, data, size);
  return msg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CMyItemDlg* box = [] {
    static int argc = 1;
    static char name[] = "fuzz_item_box";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    static Answerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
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
  for (std::vector<uint8_t> msg : {Message(id, body, n), Message(id, entry.data(), entry.size())}) {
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
