// CAVIOLocalCustom: the endpoint the webcam photo window registers with the
// device manager so that the camera and the microphone run and the window
// gets the local preview. It sends nothing and receives nothing.
//
// Each open photo window has its own registration id, so closing one window
// ends only its own registration and the preview of another keeps running:
// the first one takes 999, the next 998, and so on, an id freed by a closed
// window being taken again.
//
// UI thread; the photo window owns it and stops the preview before deleting it.
#pragma once

#include "libs/avdevices/AVIOCustomBase.h"

constexpr unsigned int AVIO_LOCAL_CUSTOM_ID = 10010;
// The first registration id; later windows count down from it.
constexpr unsigned long AVIO_LOCAL_FIRST_REGISTRATION = 999;
// How many photo windows can preview at once.
constexpr unsigned long AVIO_LOCAL_REGISTRATIONS = 100;

class CAVIOLocalCustom : public IAVIOCustomBase {
 public:
  CAVIOLocalCustom();
  ~CAVIOLocalCustom() override;

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override;
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data, unsigned int len) override;

  // Opens the codecs and registers with the device manager, which starts the
  // microphone and the camera; nothing while registered or when every
  // registration id is taken.
  void StartPreview();
  // Closes the codecs and ends the registration; the last one ends the
  // device session.
  void StopPreview();

  bool IsRegistered() const { return m_bRegistered != 0; }
  // The id this endpoint is registered under; 0 while not registered.
  unsigned long RegistrationId() const { return m_nRegistration; }

 private:
  DWORD m_dwUin = 0;
  DWORD m_dwReserved1 = 0;
  DWORD m_dwReserved2 = 0;
  int m_bRegistered = 0;
  unsigned long m_nRegistration = 0;
};
