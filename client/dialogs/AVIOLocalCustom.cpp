#include "client/dialogs/AVIOLocalCustom.h"

#include <set>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIODevManager.h"

namespace {

// The registration ids of the endpoints registered now (UI thread).
std::set<unsigned long>& TakenIds() {
  static std::set<unsigned long> ids;
  return ids;
}

// The highest free id, counting down from the first; 0 when all are taken.
unsigned long FreeId() {
  const std::set<unsigned long>& taken = TakenIds();
  for (unsigned long n = 0; n < AVIO_LOCAL_REGISTRATIONS; ++n) {
    const unsigned long id = AVIO_LOCAL_FIRST_REGISTRATION - n;
    if (!taken.count(id)) return id;
  }
  return 0;
}

}  // namespace

CAVIOLocalCustom::CAVIOLocalCustom() : IAVIOCustomBase(AVIO_LOCAL_CUSTOM_ID) {
  if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact me;
    host->GetMyInfo(&me);
    m_dwUin = me.number;
  }
}

CAVIOLocalCustom::~CAVIOLocalCustom() {
  // The base would unregister under the endpoint id, which is not the id
  // this endpoint registered under.
  StopPreview();
}

int CAVIOLocalCustom::SendAudioData(unsigned int&, unsigned char, char*, unsigned int) { return 0; }

int CAVIOLocalCustom::SendVideoData(unsigned int&, unsigned char, int, char*, unsigned int) { return 0; }

void CAVIOLocalCustom::StartPreview() {
  if (m_bRegistered) return;
  const unsigned long id = FreeId();
  if (id == 0) return;
  m_CodecMgr.SetVideoSize(2);
  IAVIOCustomBase::SetAudioCodec("SPEEXSTEREO", nullptr);
  InitCodec(9);
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.SetAudioCodec("SPEEXSTEREO", nullptr);
  manager.SetVideoSize(2);
  TakenIds().insert(id);
  m_nRegistration = id;
  manager.RegisterAVIOCustom(id, this, 9, 1, 1);
  m_bRegistered = 1;
}

void CAVIOLocalCustom::StopPreview() {
  if (!m_bRegistered) return;
  DestroyCodec();
  CAVIODevManager::getInstance().unRegisterAVIOCustom(m_nRegistration);
  TakenIds().erase(m_nRegistration);
  m_nRegistration = 0;
  m_bRegistered = 0;
}
