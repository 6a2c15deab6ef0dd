// Arbitrary texts and bytes where the lobby reads what others wrote: the IM
// client's MSG documents (the bridge's reader), the start document the client
// hands over, and login replies of any size in the login dialog. The login's
// waits are ended by the answerer at once and its connects never leave the
// process (the connection is set to a proxy it refuses), so every input is
// read in full: a read past the reply shows up under the sanitizer.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/LudoraApp.h"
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
  // Every wait ends as soon as it is shown.
  bool AnswerDialog(UINT, CDialog* dialog) override {
    dialog->EndDialog(IDCANCEL);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    static int argc = 1;
    static char name[] = "fuzz_lobby_texts";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    static Answerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
    auto* connection = new CCharServerConnection;
    connection->m_proxyType = 1;
    return true;
  }();
  (void)ready;

  const std::string text(reinterpret_cast<const char*>(data), size);
  CImMessage message;
  if (!message.ParseXml(text.c_str())) std::abort();
  g_sink = g_sink + message.m_param.size() + static_cast<size_t>(message.m_nCommand);
  const GameStartValues start = ReadGameStartCommandLine(text);
  g_sink = g_sink + start.password.size() + start.uin;

  // The reply: its header says 0x1002 and the bytes' own length; the body is
  // the input, exactly as long as it is.
  std::vector<uint8_t> reply(size + 4);
  const size_t total = reply.size() > 0xFFFF ? 0xFFFF : reply.size();
  reply[0] = static_cast<uint8_t>(total);
  reply[1] = static_cast<uint8_t>(total >> 8);
  reply[2] = MSG_CS_LOGIN_ACK & 0xFF;
  reply[3] = MSG_CS_LOGIN_ACK >> 8;
  if (size) std::memcpy(reply.data() + 4, data, size);
  CImLoginDlg dlg(10001, "password", nullptr);
  dlg.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
  QCoreApplication::processEvents();
  return 0;
}
