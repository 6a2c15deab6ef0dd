// Arbitrary room configurations (0x3128) and server configurations (0x1021)
// handed to the live room and server configuration dialogs, which read them
// into their controls and stream their texts into rich edits as server RTF;
// each also with a header that claims more or fewer bytes than arrived. A
// read past a message shows up under the sanitizer.
#include <QCoreApplication>
#include <QEvent>
#include <cstdint>
#include <vector>

#include "fuzz/LobbyWindowFuzz.h"
#include "game/lobby/AdminDlgs.h"
#include "include/tavolex/MessageIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lobbyfuzz::StartWindows("fuzz_admin_dlgs");

  const size_t sizes[] = {size, size < 6 ? size : size_t{6}, size < 53 ? size : size_t{53}};
  for (const size_t n : sizes) {
    std::vector<uint8_t> room = lobbyfuzz::Framed(MSG_RS_ROOM_CONFIG, data, n);
    std::vector<uint8_t> server = lobbyfuzz::Framed(MSG_CS_GM_GET_SERVER_CONFIG_ACK, data, n);
    const int roomSize = static_cast<int>(room.size());
    const int serverSize = static_cast<int>(server.size());
    // Whole, and cut short under a header that claims the whole.
    for (const int cut : {0, 1, 7}) {
      RoomConfig parsed;
      if (parsed.Read(room.data(), roomSize - cut))
        lobbyfuzz::g_sink = lobbyfuzz::g_sink + parsed.name.size() + parsed.entry.size() + parsed.timed.size();
      ServerConfig read;
      if (read.Read(server.data(), serverSize - cut)) lobbyfuzz::g_sink = lobbyfuzz::g_sink + read.text.size();
    }

    CModifyCurrentRoomConfigDlg roomDlg(nullptr);
    roomDlg.Create(IDD_MODIFY_ROOM_CONFIG, nullptr);
    roomDlg.OnRecievedMessage(reinterpret_cast<msg_header*>(room.data()), roomSize, nullptr, nullptr);
    if (roomSize > 4)
      roomDlg.OnRecievedMessage(reinterpret_cast<msg_header*>(room.data()), roomSize - 1, nullptr, nullptr);
    lobbyfuzz::g_sink = lobbyfuzz::g_sink + roomDlg.m_strRoomName.GetLength();
    if (roomDlg.GetSafeHwnd()) roomDlg.DestroyWindow();

    CModifyCharServerConfigDlg serverDlg(nullptr);
    serverDlg.Create(IDD_MODIFY_SERVER_CONFIG, nullptr);
    serverDlg.OnMessage(reinterpret_cast<msg_header*>(server.data()), serverSize, 0, 0);
    if (serverSize > 4) serverDlg.OnMessage(reinterpret_cast<msg_header*>(server.data()), serverSize - 1, 0, 0);
    lobbyfuzz::g_sink = lobbyfuzz::g_sink + serverDlg.m_strScrollText.GetLength();
    if (serverDlg.GetSafeHwnd()) serverDlg.DestroyWindow();
    // The windows' widgets go on a deferred delete; without a loop turning
    // here they would pile up run after run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return 0;
}
