#include "plugins/chatroom/CurrentUser.h"

#include <algorithm>

namespace IMPTPChat {

CCurrentUser* CCurrentUser::s_pInstance = nullptr;

CCurrentUser* CCurrentUser::Instance() {
  if (s_pInstance == nullptr) s_pInstance = new CCurrentUser;
  return s_pInstance;
}

CCurrentUser::~CCurrentUser() {
  if (s_pInstance == this) s_pInstance = nullptr;
}

void CCurrentUser::AddObserver(CCurrentUserObserver* observer) { m_Observers.push_back(observer); }

void CCurrentUser::SetCurrentUser(CWnd* sender, DWORD uin, const void* roomKey) {
  m_Uin = uin;
  for (CCurrentUserObserver* observer : m_Observers) {
    if (observer->m_RoomKey == roomKey) observer->OnCurrentUserChanged(sender, uin);
  }
}

void CCurrentUser::RemoveObservers(const void* roomKey) {
  // The count is taken before the walk; each match is taken out where it is
  // first found from the head, behind the walk's position.
  const size_t count = m_Observers.size();
  auto pos = m_Observers.begin();
  for (size_t i = 0; i < count && pos != m_Observers.end(); ++i) {
    CCurrentUserObserver* observer = *pos++;
    if (observer->m_RoomKey != roomKey) continue;
    auto found = std::find(m_Observers.begin(), m_Observers.end(), observer);
    if (found != m_Observers.end()) m_Observers.erase(found);
  }
  if (m_Observers.empty()) delete this;
}

}  // namespace IMPTPChat
