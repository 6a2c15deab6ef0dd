// The pluginhost program as a child process of a test, driven one command
// line at a time: waits for what it prints with a bounded time-out.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>

namespace pluginhost_test {

class HostProcess {
 public:
  ~HostProcess() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // Starts `program` with the room window's test devices (offscreen windows,
  // no sound card, the synthetic camera) and `extra` variables, and waits for
  // the plug-in's name.
  bool Start(const QString& program, const QStringList& args,
             const QList<QPair<QString, QString>>& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : extra) env.insert(name, value);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TALVO_SOUND", "null");
    env.insert("TALVO_CAMERA", "pattern");
    m_process.setProcessEnvironment(env);
    // The host's complaints go into the test's own log, where a failure
    // shows them; nothing here reads them.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    return m_process.waitForStarted(10000) && WaitFor("\nname ");
  }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    m_process.write(text.data(), static_cast<qint64>(text.size()));
    m_process.waitForBytesWritten(5000);
  }
  // Until the output holds `text` (at most `ms`).
  bool WaitFor(const std::string& text, int ms = 30000) {
    return WaitUntil([&] { return m_out.find(text) != std::string::npos; }, ms);
  }
  // Sends `command` and waits for its "ok" line.
  bool Run(const std::string& command) {
    const size_t from = m_out.size();
    Send(command);
    const std::string name = command.substr(0, command.find(' '));
    return WaitUntil([&] { return m_out.find("\nok " + name + "\n", from == 0 ? 0 : from - 1) != std::string::npos; },
                     60000);
  }
  // Runs `command` and returns what it printed before its "ok" line.
  std::string Ask(const std::string& command) {
    const size_t from = m_out.size();
    if (!Run(command)) return std::string();
    const std::string name = command.substr(0, command.find(' '));
    const size_t ok = m_out.find("\nok " + name + "\n", from - 1);
    return ok == std::string::npos || ok + 1 < from ? std::string() : m_out.substr(from, ok + 1 - from);
  }
  // Runs a command that acts as a person: "" when it was done, else the
  // "error ..." line it printed (why a person could not), or "no answer".
  std::string Act(const std::string& command) {
    const size_t from = m_out.size();
    if (!Run(command)) return "no answer";
    const size_t at = m_out.find("\nerror ", from - 1);
    const size_t ok = m_out.find("\nok " + command.substr(0, command.find(' ')) + "\n", from - 1);
    if (at == std::string::npos || at > ok) return std::string();
    return m_out.substr(at + 1, m_out.find('\n', at + 1) - at - 1);
  }
  // The program's process id (0 when it does not run).
  qint64 Pid() const { return m_process.processId(); }
  bool Quit() {
    Send("quit");
    m_process.closeWriteChannel();
    const bool ended = m_process.waitForFinished(60000);
    m_out += m_process.readAllStandardOutput().toStdString();
    return ended && m_process.exitCode() == 0;
  }
  // Until `text` occurs `count` times.
  bool WaitUntilCount(const std::string& text, size_t count, int ms = 30000) {
    return WaitUntil([&] { return Count(text) >= count; }, ms);
  }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (size_t at = m_out.find(text); at != std::string::npos; at = m_out.find(text, at + 1)) ++n;
    return n;
  }
  // Everything printed so far, after a newline of its own.
  const std::string& Out() const { return m_out; }
  bool Has(const std::string& line) const { return m_out.find("\n" + line + "\n") != std::string::npos; }
  size_t Find(const std::string& line) const { return m_out.find("\n" + line + "\n"); }

 private:
  bool WaitUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      m_out += m_process.readAllStandardOutput().toStdString();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline || m_process.state() == QProcess::NotRunning) return false;
      m_process.waitForReadyRead(50);
    }
  }

  QProcess m_process;
  std::string m_out = "\n";
};

}  // namespace pluginhost_test
