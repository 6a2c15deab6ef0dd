/*
 * Lets threads other than the UI thread get answers about the link without touching it. Refresh
 * copies what they may ask for, and the readers copy it out again under the same mutex, so no
 * reference into the snapshot escapes. OnUiThread and PostToUiThread tell the threads apart and
 * queue work for the UI thread.
 */
#include "client/mainwnd/HostSession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "client/core/NuqLink.h"
#include "client/mainwnd/HostServices.h"

namespace hostsvc {

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool PostToUiThread(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || !task) return false;
  return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void SessionSnapshot::Refresh(NuqLink& link) {
  // Everything slow is built before the lock is taken, so readers wait only for the moves below.
  std::string address = link.session != nullptr ? link.session->getServerAddress() : std::string();
  std::map<DWORD, IMContact> contacts;
  for (const NuqContact* contact : link.contacts) {
    IMContact record;
    FillContactRecord(*contact, &record);
    contacts.emplace(contact->uin, record);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_serverAddress = std::move(address);
  m_loginWord = link.loginReplyWord;
  m_contacts = std::move(contacts);
}

void SessionSnapshot::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_serverAddress.clear();
  m_loginWord = 0;
  m_contacts.clear();
}

const char* SessionSnapshot::ServerAddress() const {
  // Each thread keeps its own copy, so a later Refresh can't invalidate the pointer a caller still
  // holds.
  thread_local std::string answer;
  std::lock_guard<std::mutex> lock(m_lock);
  answer = m_serverAddress;
  return answer.c_str();
}

WORD SessionSnapshot::LoginInfoWord() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_loginWord;
}

bool SessionSnapshot::ContactInfo(DWORD uin, IMContact* out) const {
  if (out == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_contacts.find(uin);
  if (it == m_contacts.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace hostsvc
