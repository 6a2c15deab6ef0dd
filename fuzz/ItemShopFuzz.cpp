// Arbitrary replies to the buy dialog and to the rose present's password
// dialog, each under every id they take, with live windows so that every
// result is acted on. Message boxes and waits are answered at once; a read
// past the reply shows up under the sanitizer.
#include <QApplication>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/lobby/ItemShop.h"
#include "game/lobby/PresentDlg.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

namespace {

volatile size_t g_sink = 0;

class Answerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    g_sink = g_sink + r.text.GetLength();
    return plat::ui::FirstAnswer(r.type);
  }
  bool AnswerDialog(UINT, CDialog* dialog) override {
    dialog->EndDialog(IDCANCEL);
    return true;
  }
};

// The input as the body of a message `id`; the header's size is what the
// bytes are (cut at 0xFFFF), the size handed over the bytes' own.
std::vector<uint8_t> Reply(uint16_t id, const uint8_t* data, size_t size) {
  std::vector<uint8_t> reply(4 + size);
  const size_t total = reply.size() > 0xFFFF ? 0xFFFF : reply.size();
  reply[0] = static_cast<uint8_t>(total);
  reply[1] = static_cast<uint8_t>(total >> 8);
  reply[2] = static_cast<uint8_t>(id);
  reply[3] = static_cast<uint8_t>(id >> 8);
  if (size) std::memcpy(reply.data() + 4, data, size);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    static int argc = 1;
    static char name[] = "fuzz_item_shop";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    static Answerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
    return true;
  }();
  (void)ready;

  // The whole input, and the input cut to its first bytes (short replies).
  const size_t sizes[] = {size, size < 4 ? size : size_t{0}, size < 1 ? size_t{0} : size_t{1}};
  for (const uint16_t id : {MSG_CS_ITEM_BUY_ACK, MSG_RS_ITEM_BUY_ACK, MSG_CS_ITEM_PRESENT_ACK, MSG_RS_ITEM_PRESENT_ACK}) {
    for (const size_t n : sizes) {
      std::vector<uint8_t> reply = Reply(id, data, n);
      CItemDlg dlg(nullptr);
      dlg.Create(IDD_ITEM_DLG, nullptr);
      dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
      // The bytes without their header.
      dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(n < 4 ? n : 4), 0, 0);
      dlg.DestroyWindow();
    }
  }
  for (const size_t n : sizes) {
    std::vector<uint8_t> reply = Reply(MSG_RS_PRESENT_ROSE_ACK, data, n);
    CPresentRoseAskUserPassWord dlg(size & 1, size & 2 ? kEggItem : kRoseItem, static_cast<uint32_t>(size),
                                    10002, "Bob12", nullptr);
    dlg.Create(IDD_PRESENT_PASSWORD, nullptr);
    dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
    dlg.DestroyWindow();
  }
  QCoreApplication::processEvents();
  return 0;
}
