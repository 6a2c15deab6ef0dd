/*
 * Implements the format record, the sample-byte block and the message boxes that the sound classes
 * share. Each setter writes one field, so block alignment and byte rate match the others again
 * only after Update. A box is either shown on the spot or sent through the application's event
 * queue, depending on the application object and the calling thread.
 */
#include "plugins/call/SoundBase.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <new>
#include <string>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"

CSoundBase::CSoundBase() {
  m_Format.wFormatTag = WAVE_FORMAT_PCM;
  m_Format.nChannels = 1;
  m_Format.nSamplesPerSec = 22050;
  m_Format.nAvgBytesPerSec = 44100;
  m_Format.nBlockAlign = 2;
  m_Format.wBitsPerSample = 16;
  m_Format.cbSize = 0;
}

void CSoundBase::SetBitsPerSample16() { m_Format.wBitsPerSample = 16; }

void CSoundBase::SetSamplesPerSecond22050() { m_Format.nSamplesPerSec = 22050; }

void CSoundBase::SetNumberOfChannels1() { m_Format.nChannels = 1; }

void CSoundBase::Update() {
  // Alignment has to come first, since the byte rate is built on it: 1 channel × 16 bits / 8 = 2
  // bytes, then 22050 × 2 = 44100.
  m_Format.nBlockAlign = static_cast<WORD>(m_Format.nChannels * m_Format.wBitsPerSample / 8);
  m_Format.nAvgBytesPerSec = m_Format.nSamplesPerSec * m_Format.nBlockAlign;
}

CBuffer::CBuffer(int length) {
  if (length <= 0) return;
  ptr = new (std::nothrow) BYTE[static_cast<size_t>(length)];
  if (ptr == nullptr) {
    PostSoundBox("Out of memory!", MB_OK | MB_ICONWARNING);
    return;
  }
  ByteLen = length;
  m_bOwns = true;
}

CBuffer::CBuffer(void* data, int length) : ptr(static_cast<BYTE*>(data)), ByteLen(length) {}

CBuffer::~CBuffer() {
  if (m_bOwns) delete[] ptr;
}

void PostSoundBox(const char* text, UINT type) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    // No UI thread to hand it to: an answerer (tests) takes it where it is.
    AfxMessageBox(text, type);
    return;
  }
  // The text is copied into the closure because the call runs later, when the caller's buffer may
  // be gone; CSoundOut::Error, for one, passes a local array.
  QMetaObject::invokeMethod(app, [message = std::string(text), type] { AfxMessageBox(message.c_str(), type); },
                            Qt::QueuedConnection);
}

void ShowSoundBox(const char* text, UINT type) {
  if (QCoreApplication::instance() == nullptr || IsUiThread()) {
    AfxMessageBox(text, type);
    return;
  }
  PostSoundBox(text, type);
}
