// roomline: room chat wire texts to what the room's logs show, for tests and
// for trying the message format by hand.
//
//   roomline [--own UIN] [--block-public 0|1] [--block-private 0|1] [--stage]
//
// Reads one wire text per line of standard input (UTF-8; the room's GBK
// inside) and prints, per line, the fields read from its header on one line
// and the HTML fragment of its log line (the gift stage's with --stage) on the
// next, both in UTF-8. Names are the user numbers. Media are blocked in both
// chats unless switched off.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/GbkText.h"
#include "plugins/chatroom/ChatLineFormatter.h"
#include "plugins/chatroom/ChatTextFormat.h"

namespace {

std::string Utf8(const CString& gbk) {
  std::string out;
  const std::string in(gbk.GetString(), static_cast<size_t>(gbk.GetLength()));
  if (!plat::GbkToUtf8(in, out)) return in;
  return out;
}

bool Number(const char* text, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 10);
  return end && *end == '\0' && end != text;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "roomline: %s\nusage: roomline [--own UIN] [--block-public 0|1] [--block-private 0|1] [--stage]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long own = 0;
  IMPTPChat::RoomSettingsRecord settings;
  settings.blockPublicMedia = 1;
  settings.blockPrivateMedia = 1;
  bool stage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stage") {
      stage = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("a value is missing after " + arg).c_str());
    unsigned long value = 0;
    if (!Number(argv[++i], value)) return Usage(("not a number after " + arg).c_str());
    if (arg == "--own") {
      own = value;
    } else if (arg == "--block-public" || arg == "--block-private") {
      if (value > 1) return Usage((arg + " takes 0 or 1").c_str());
      (arg == "--block-public" ? settings.blockPublicMedia : settings.blockPrivateMedia) = static_cast<BYTE>(value);
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  std::vector<CString> sources;
  IMPTPChat::ChatLineFormatter formatter(static_cast<DWORD>(own), "", sources);
  formatter.SetRoomSettings(settings);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string gbk;
    if (!plat::Utf8ToGbk(line, gbk)) gbk = line;
    IMPTPChat::ChatTextFormat m = IMPTPChat::ParseChatText(CString(gbk));
    m.senderName.Format("%u", static_cast<unsigned>(m.sender));
    m.receiverName.Format("%u", static_cast<unsigned>(m.receiver));
    std::printf("bold=%d italic=%d underline=%d colour=%u size=%u face=[%s] private=%d sender=%u receiver=%u "
                "action=[%s] text=[%s]\n",
                m.bold, m.italic, m.underline, static_cast<unsigned>(m.colour), static_cast<unsigned>(m.size),
                Utf8(m.face).c_str(), m.isPrivate, static_cast<unsigned>(m.sender),
                static_cast<unsigned>(m.receiver), Utf8(m.action).c_str(), Utf8(m.text).c_str());
    const CString html = stage ? formatter.FormatStageChatLine(m, "00:00:00") : formatter.FormatChatLine(m, "00:00:00", 0);
    std::printf("%s\n", Utf8(html).c_str());
    std::fflush(stdout);
  }
  return 0;
}
