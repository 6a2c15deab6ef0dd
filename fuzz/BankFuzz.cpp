// Arbitrary replies to the bank under each of the twelve ids it takes, in the
// mode the input's first byte picks, with a live window so that every result
// is acted on. Message boxes and waits are answered at once; a read past the
// reply shows up under the sanitizer.
#include <QApplication>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/lobby/BankDlg.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"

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
// bytes are (cut at 0xFFFF).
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
    static char name[] = "fuzz_bank";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    static Answerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
    return true;
  }();
  (void)ready;

  CBankDlg bank(nullptr, 0, 0);
  bank.Create(IDD_BANK, nullptr);
  const UINT mode = size ? data[0] % 4 : 0;
  bank.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BANK_MODE0 + mode, BN_CLICKED), 0);
  // The whole input, the input cut to one byte, and to a transfer reply's size.
  const size_t sizes[] = {size, size < 1 ? size_t{0} : size_t{1}, size < 25 ? size : size_t{25}};
  for (const uint16_t id :
       {MSG_CS_BANK_QUERY_ACK, MSG_RS_BANK_QUERY_ACK, MSG_CS_BANK_TRANSFER_ACK, MSG_RS_BANK_TRANSFER_ACK,
        MSG_CS_BANK_INFO_EX, MSG_RS_BANK_INFO_EX_ACK, MSG_CS_BANK_GIVE_ACK, MSG_RS_BANK_GIVE_ACK,
        MSG_CS_BANK_EXCHANGE_ACK, MSG_RS_BANK_EXCHANGE_ACK, MSG_CS_BANK_SHELLS_ACK, MSG_RS_BANK_SHELLS_ACK}) {
    for (const size_t n : sizes) {
      std::vector<uint8_t> reply = Reply(id, data, n);
      bank.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
      // The bytes without their header.
      bank.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(n < 4 ? n : 4), 0, 0);
    }
  }
  g_sink = g_sink + static_cast<size_t>(bank.Balance(0).GetValue() + bank.Second()[2]);
  bank.DestroyWindow();
  return 0;
}
