// Server text streamed into a rich edit as RTF: StreamIn with SFF_SERVERTEXT
// (beside SF_RTF) lets through only text, fonts, colours and bold: groups of
// objects (\object), fields (\field) and pictures (\pict, \shppict,
// \nonshppict) are dropped whole, before the text is read. Any thread.
#pragma once

#include <string>

// A stream flag of this kit: the RTF is server text (see above).
#define SFF_SERVERTEXT 0x40000000

namespace plat::ui {

// The RTF without object, field and picture groups; groups left open are
// closed and a backslash at the very end is dropped.
std::string FilterServerRtf(const std::string& rtf);

}  // namespace plat::ui
