// Makes the toolkit's painter warnings ("QPainter::begin: A paint device can
// only be painted by one painter at a time", "QPainter::setFont: Painter not
// active", ...) fail the test that caused them. Put one in a test before the
// windows paint:
//
//   testing_support::FailOnPainterWarnings onepainter;
//
// Every such warning while it lives becomes a test failure naming it; all
// messages still reach the handler that was there before.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace testing_support {

class FailOnPainterWarnings {
 public:
  FailOnPainterWarnings() {
    Seen().clear();
    previous_ = qInstallMessageHandler(&FailOnPainterWarnings::Record);
  }
  ~FailOnPainterWarnings() {
    Check();
    qInstallMessageHandler(previous_);
  }
  FailOnPainterWarnings(const FailOnPainterWarnings&) = delete;
  FailOnPainterWarnings& operator=(const FailOnPainterWarnings&) = delete;

  // Fails the test for each warning since the last check and forgets them.
  void Check() {
    for (const std::string& warning : Seen()) ADD_FAILURE() << "painter: " << warning;
    Seen().clear();
  }

 private:
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QStringLiteral("QPainter::"))) Seen().push_back(text.toStdString());
    if (previous_) previous_(type, context, text);
  }
  static inline QtMessageHandler previous_ = nullptr;
};

}  // namespace testing_support
