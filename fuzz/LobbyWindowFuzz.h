// What the fuzz entry points that feed the lobby's live windows share: one
// offscreen application for the process, message boxes answered with their
// first button (Yes while `yes` is set) and modal dialogs ended at once, and
// the input framed as the body of a message.
#pragma once

#include <QApplication>
#include <QEvent>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

namespace lobbyfuzz {

// Box texts are read, so a text past its end shows up under the sanitizer.
inline volatile size_t g_sink = 0;
inline bool g_yes = false;

class Answerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    g_sink = g_sink + r.text.GetLength();
    return g_yes && (r.type & 0xF) == MB_YESNO ? IDYES : plat::ui::FirstAnswer(r.type);
  }
  bool AnswerDialog(UINT, CDialog* dialog) override {
    dialog->EndDialog(IDCANCEL);
    return true;
  }
};

// Makes the application and installs the answerer, once.
inline void StartWindows(const char* program) {
  static bool ready = [program] {
    static int argc = 1;
    static std::vector<char> name(program, program + std::strlen(program) + 1);
    static char* argv[] = {name.data(), nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    static Answerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
    return true;
  }();
  (void)ready;
  // The widgets of the windows the last run closed wait for a deferred
  // delete that no event loop turns here; without this they pile up run
  // after run and every run grows slower.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The input as the body of a message `id`; the header's size is what the
// bytes are (cut at 0xFFFF), the size handed over the bytes' own.
inline std::vector<uint8_t> Framed(uint16_t id, const uint8_t* data, size_t size) {
  std::vector<uint8_t> msg(4 + size);
  const size_t total = msg.size() > 0xFFFF ? 0xFFFF : msg.size();
  msg[0] = static_cast<uint8_t>(total);
  msg[1] = static_cast<uint8_t>(total >> 8);
  msg[2] = static_cast<uint8_t>(id);
  msg[3] = static_cast<uint8_t>(id >> 8);
  if (size) std::memcpy(msg.data() + 4, data, size);
  return msg;
}

}  // namespace lobbyfuzz
