// The web host double as its own program (webhostd, beside the test program),
// started by a test on 127.0.0.1 with the switches it needs and stopped with
// the object.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <string>

#include "testing/common/WaitFor.h"

class WebHostProcess {
 public:
  explicit WebHostProcess(QStringList args) {
    args << "--idle" << "120";
    m_process.start(QCoreApplication::applicationDirPath() + "/webhostd", args);
  }
  ~WebHostProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.terminate();
      if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
      }
    }
  }
  // "127.0.0.1:PORT" once the host listens; empty when it did not start.
  std::string HostPort() {
    const std::string head = "webhostd listening on ";
    testing_support::WaitFor(
        [&] {
          m_out += m_process.readAllStandardOutput().toStdString();
          return m_out.find('\n', m_out.find(head)) != std::string::npos && m_out.find(head) != std::string::npos;
        },
        20000);
    const size_t at = m_out.find(head);
    if (at == std::string::npos) return std::string();
    const size_t end = m_out.find('\n', at);
    return m_out.substr(at + head.size(), end - at - head.size());
  }
  std::string Url(const std::string& path) { return "http://" + HostPort() + path; }

 private:
  QProcess m_process;
  std::string m_out;
};
