#include "platform/ui/WindowlessTimer.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace plat::ui {
namespace detail {

// Lives on the UI thread; every change reaches it as a queued call, so a
// caller on another thread never waits for the UI thread.
class TimerHost : public QObject {
 public:
  explicit TimerHost(CWindowlessTimer::Procedure procedure) : m_timer(this), m_procedure(std::move(procedure)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
      if (m_alive.load()) m_procedure();
    });
  }

  // Runs `change` on the host's thread: at once when already there.
  void Carry(std::function<void()> change) {
    if (QThread::currentThread() == thread()) {
      change();
    } else {
      QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
    }
  }

  // A child, so that it moves to the UI thread with the host.
  QTimer m_timer;
  std::atomic<bool> m_alive{true};

 private:
  CWindowlessTimer::Procedure m_procedure;
};

}  // namespace detail

CWindowlessTimer::CWindowlessTimer(Procedure procedure) : m_host(new detail::TimerHost(std::move(procedure))) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (m_host->thread() != app->thread()) m_host->moveToThread(app->thread());
  }
}

CWindowlessTimer::~CWindowlessTimer() {
  m_active = false;
  m_host->m_alive = false;
  if (QThread::currentThread() == m_host->thread()) {
    delete m_host;
  } else {
    // The host's own thread stops its timer when it deletes it.
    m_host->deleteLater();
  }
}

void CWindowlessTimer::Start(unsigned ms) {
  if (ms == 0) ms = 1;
  m_interval = ms;
  m_active = true;
  detail::TimerHost* host = m_host;
  host->Carry([host, ms] { host->m_timer.start(static_cast<int>(ms)); });
}

void CWindowlessTimer::Stop() {
  m_active = false;
  detail::TimerHost* host = m_host;
  host->Carry([host] { host->m_timer.stop(); });
}

bool CWindowlessTimer::IsRunning() const { return m_host->m_timer.isActive(); }

unsigned CWindowlessTimer::RunningInterval() const {
  return m_host->m_timer.isActive() ? static_cast<unsigned>(m_host->m_timer.interval()) : 0;
}

}  // namespace plat::ui
