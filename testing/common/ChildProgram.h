// A test-equipment program started beside the test program (same bin folder),
// fed command lines and read back line by line, with bounded waits.
#pragma once

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"

namespace testing_support {

// A program beside the test program.
inline QString Beside(const char* name) {
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return QString::fromStdString(path.substr(0, path.rfind('/') + 1) + name);
}

// One running program and the lines it printed.
class ChildProgram {
 public:
  ChildProgram(const char* name, const QStringList& args) {
    m_process.start(Beside(name), args);
    m_started = m_process.waitForStarted(5000);
  }
  ~ChildProgram() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(2000);
    }
  }
  bool Started() const { return m_started; }
  qint64 Pid() const { return m_process.processId(); }
  // Written at once: the caller may next wait on another program only.
  void Command(const std::string& line) {
    m_process.write((line + "\n").c_str());
    m_process.waitForBytesWritten(5000);
  }

  std::vector<std::string> Lines() {
    m_process.waitForReadyRead(5);
    m_out += m_process.readAllStandardOutput().toStdString();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = m_out.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(m_out.substr(start, end - start));
    return lines;
  }
  // Lines that begin with `head` and end with `tail`.
  size_t Count(const std::string& head, const std::string& tail = "") {
    size_t n = 0;
    for (const std::string& l : Lines())
      n += l.size() >= head.size() + tail.size() && l.rfind(head, 0) == 0 &&
           l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    return n;
  }
  bool Printed(const std::string& head, const std::string& tail = "", size_t times = 1) {
    return WaitFor([&] { return Count(head, tail) >= times; });
  }
  bool PrintedLine(const std::string& line) {
    return WaitFor([&] {
      for (const std::string& l : Lines())
        if (l == line) return true;
      return false;
    });
  }
  const std::string& Output() const { return m_out; }

 private:
  QProcess m_process;
  std::string m_out;
  bool m_started = false;
};

}  // namespace testing_support
