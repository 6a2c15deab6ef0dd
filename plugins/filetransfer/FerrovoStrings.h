// The texts of the file-transfer plug-in, as a string table of the module
// "Ferrovo": registered once, read by id. Any thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace ferrovo {

enum FerrovoString : UINT {
  IDS_FT_STATUS_HIDDEN = 5001,
  IDS_FT_TIP = 5002,
  IDS_FT_ACCEPT = 5003,
  IDS_FT_REFUSE = 5004,
  IDS_FT_CANCEL = 5005,
  IDS_FT_CLOSE = 5006,
  IDS_FT_TO = 5007,
  IDS_FT_ASKS = 5008,
  IDS_FT_RECEIVE_FILE = 5009,
  IDS_FT_REQUESTING = 5010,
  IDS_FT_SEND_REQUEST = 5011,
  IDS_FT_CONNECTING = 5012,
  IDS_FT_PEER_CANCELLED = 5013,
  IDS_FT_PEER_REFUSED = 5014,
  IDS_FT_CONNECTED = 5015,
  IDS_FT_WITH = 5016,
  IDS_FT_BROKEN = 5017,
  IDS_FT_CONNECT_FAILED = 5018,
  IDS_FT_COMPLETE = 5019,
  IDS_FT_TOTAL = 5020,
  IDS_FT_SENT_SIZE = 5021,
  IDS_FT_RECEIVED_SIZE = 5022,
  IDS_FT_OPEN_FAILED = 5023,
  IDS_FT_ASK_RESUME = 5024,
  IDS_FT_WRITE_FAILED = 5025,
  IDS_FT_CREATE_FAILED = 5026,
  IDS_FT_BYTES = 5027,
  IDS_FT_OFFERS = 5028,
  IDS_FT_PLUGIN_NAME = 5030,
  IDS_FT_ABOUT = 5031,
  IDS_FT_TRANSFER = 5032,
};

// The module the texts are registered for.
HINSTANCE FerrovoModule();
// Registers the table (once).
void RegisterFerrovoStrings();
// The text of `id`; "" for an id outside the table.
std::string LoadFerrovoString(UINT id);

}  // namespace ferrovo
