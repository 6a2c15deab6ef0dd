// Arbitrary replies to the bank under each of the twelve ids it takes, in the
// mode the input's first byte picks, with a live window so that every result
// is acted on. Message boxes and waits are answered at once; a read past the
// reply shows up under the sanitizer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/LobbyWindowFuzz.h"
#include "game/lobby/BankDlg.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/WinConst.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lobbyfuzz::StartWindows("fuzz_bank");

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
      std::vector<uint8_t> reply = lobbyfuzz::Framed(id, data, n);
      bank.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(reply.size()), 0, 0);
      // The bytes without their header.
      bank.OnMessage(reinterpret_cast<msg_header*>(reply.data()), static_cast<int>(n < 4 ? n : 4), 0, 0);
    }
  }
  // Each balance on its own: two arbitrary balances may not add up.
  lobbyfuzz::g_sink = lobbyfuzz::g_sink + static_cast<size_t>(bank.Balance(0).GetValue()) +
                      static_cast<size_t>(bank.Second()[2]);
  bank.DestroyWindow();
  return 0;
}
