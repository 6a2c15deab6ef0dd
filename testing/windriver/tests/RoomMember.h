// roomclient, a room member driven by the lines it reads; what it heard or
// decoded is what it printed.
#pragma once

#include <QProcess>
#include <QStringList>
#include <string>
#include <string_view>

#include "testing/common/WaitFor.h"

// Drives a child process by lines: commands go to its standard input, and its standard output
// gathers in one buffer that is never trimmed. Each search reads that buffer from the start, so a
// line printed before the question still counts.
class RoomMember {
 public:
  RoomMember(const std::string& program, const QStringList& args) {
    m_process.start(QString::fromStdString(program), args);
    m_started = m_process.waitForStarted(5000);
  }
  ~RoomMember() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(2000);
  }
  bool Started() const { return m_started; }
  void Command(const std::string& line) { m_process.write((line + "\n").c_str()); }
  // The wait of up to 5 ms takes in what the pipe holds even when no event loop runs.
  const std::string& Output() {
    m_process.waitForReadyRead(5);
    m_out += m_process.readAllStandardOutput().toStdString();
    return m_out;
  }
  // A line that begins with `head` and holds `part`.
  bool HasLine(const std::string& head, const std::string& part = "") {
    const std::string& out = Output();
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find('\n', at);
      // An unfinished last line is left for a later call, when its rest has come.
      if (end == std::string::npos) break;
      const std::string_view line(out.data() + at, end - at);
      // An empty `part` is found at 0, so `head` alone decides.
      if (line.starts_with(head) && line.find(part) != std::string::npos) return true;
      at = end + 1;
    }
    return false;
  }
  bool Printed(const std::string& head, const std::string& part = "", int ms = 30000) {
    return testing_support::WaitFor([&] { return HasLine(head, part); }, ms);
  }

 private:
  QProcess m_process;
  std::string m_out;
  bool m_started = false;
};
