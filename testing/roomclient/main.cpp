// roomclient: a headless room client for tests and for trying the room
// protocol by hand.
//
//   roomclient --server HOST:PORT --room ROOMID --type 1|2 --uin UIN
//              [--digest HEX32] [--nick NAME] [--decode DIR]
//
// With --decode, each member's room video and audio are decoded as the
// chat-room plug-in decodes them: the newest picture of member UIN goes to
// DIR/video-UIN.bmp with a line "decoded video userId=UIN WxH", the sound
// (16 kHz stereo) is appended to DIR/audio-UIN.wav.
//
// Prints every listener call as one line on standard output; reads commands
// from standard input, one per line (chat TEXT, close, reopen, quit, and the
// room requests by name in lower case with their arguments). End of input is
// quit. Answers to commands go to standard error. The requests:
//   sendkickoutroom USER ACTION, requestroomvisitor, sendforbidchat USER,
//   sendmodifyinfo TEXT1 TEXT2 TEXT3 A B, sendmodifypass TEXT1 TEXT2,
//   sendroomopen, sendroomclose, sendjoinconf VALUE, sendexitconf,
//   sendkickoutconf USER, sendconfdragin USER, sendcancelcfwait USER,
//   requestroomcfwaitlist, sendchangeautomicstatus 0|1, sendadjustcfwait USER,
//   sendusegift A B C, sendchattext ECHO TYPE DSTUSER PUBLIC TEXT...,
//   sendchataudio ECHO INDEX TEXT..., sendchataudiohex ECHO INDEX HEX,
//   sendgloblemsg NICK COLOUR ACTION BOLD ITALIC SIZE TEXT...
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/roomclient/RoomClient.h"

namespace {

std::mutex g_outLock;
void Print(FILE* to, const std::string& line) {
  std::lock_guard<std::mutex> lock(g_outLock);
  std::fputs(line.c_str(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  roomclient::Options options;
  std::string error;
  if (!roomclient::ParseArgs(args, options, error)) {
    std::fprintf(stderr,
                 "roomclient: %s\nusage: roomclient --server HOST:PORT --room ROOMID --type 1|2 --uin UIN "
                 "[--digest HEX32] [--nick NAME] [--decode DIR]\n",
                 error.c_str());
    return 2;
  }
  QApplication app(argc, argv);
  roomclient::RoomClient client(
      options, [](const std::string& line) { Print(stdout, line); },
      [](const std::string& line) { Print(stderr, line); });

  client.onQuit = [&app] { app.quit(); };
  if (!client.Start()) {
    std::fprintf(stderr, "roomclient: cannot make a connection of room type %u\n", options.type);
    return 1;
  }
  // Lines from standard input reach the UI thread through the window.
  std::thread reader([&client] {
    std::string line;
    while (std::getline(std::cin, line)) {
      client.Enqueue(line);
      if (line == "quit") return;
    }
    client.Enqueue("quit");
  });
  const int code = app.exec();
  // The reader may still wait on a terminal; it holds nothing the exit needs.
  reader.detach();
  return code;
}
