// The waveform audio calls the client and the device library are written
// against: capture (waveIn) and playback (waveOut) of PCM in buffers the caller
// owns, with the familiar names, constants, message numbers and result codes.
//
// Each open device runs one worker thread of its own that moves audio between
// the caller's buffers and the sound backend (SoundDevices.h). A finished
// buffer gets WHDR_DONE and, with CALLBACK_THREAD, MM_WIM_DATA / MM_WOM_DONE
// (wParam the device handle, lParam the WAVEHDR*) is posted to the thread
// given at open through plat::PostThreadMessage; with CALLBACK_NULL the caller
// polls the flag. A queued buffer belongs to the device until it is done.
// The calls may come from any thread. Handles are checked: a closed or made-up
// handle gives MMSYSERR_INVALHANDLE, never a wild access.
#pragma once

#include "platform/wintypes.h"

typedef UINT MMRESULT;
typedef UINT MMVERSION;

// Result codes.
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_BADERRNUM 9
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34

// Messages posted to a CALLBACK_THREAD thread.
#define MM_WOM_OPEN 0x3BB
#define MM_WOM_CLOSE 0x3BC
#define MM_WOM_DONE 0x3BD
#define MM_WIM_OPEN 0x3BE
#define MM_WIM_CLOSE 0x3BF
#define MM_WIM_DATA 0x3C0

// Device index that lets the system choose (the first device).
#define WAVE_MAPPER (static_cast<UINT>(-1))

// Open flags: the callback kind and the format query.
#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_WINDOW 0x00010000u
#define CALLBACK_TASK 0x00020000u
#define CALLBACK_THREAD CALLBACK_TASK
#define CALLBACK_FUNCTION 0x00030000u
#define CALLBACK_EVENT 0x00050000u
#define WAVE_FORMAT_QUERY 0x0001u

#define WAVE_FORMAT_PCM 1

// WAVEHDR flags.
#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

#define MAXPNAMELEN 32

struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;  // not looked at: the rate, channels and bits decide
  WORD nBlockAlign = 0;       // likewise
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

struct WAVEHDR {
  LPSTR lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;  // capture: bytes filled when the buffer came back
  DWORD_PTR dwUser = 0;
  DWORD dwFlags = 0;
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};
typedef WAVEHDR* LPWAVEHDR;

struct WAVEINCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  MMVERSION vDriverVersion = 0;
  CHAR szPname[MAXPNAMELEN] = {};  // GBK, NUL-terminated, cut to 31 bytes
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
};
typedef WAVEINCAPS* LPWAVEINCAPS;

struct WAVEOUTCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  MMVERSION vDriverVersion = 0;
  CHAR szPname[MAXPNAMELEN] = {};
  DWORD dwFormats = 0;
  WORD wChannels = 0;
  WORD wReserved1 = 0;
  DWORD dwSupport = 0;
};
typedef WAVEOUTCAPS* LPWAVEOUTCAPS;

struct HWAVEIN__;
typedef HWAVEIN__* HWAVEIN;
typedef HWAVEIN* LPHWAVEIN;
struct HWAVEOUT__;
typedef HWAVEOUT__* HWAVEOUT;
typedef HWAVEOUT* LPHWAVEOUT;

// Device counts: the backend's, or the numbers set by plat::SetSoundDeviceCounts.
UINT waveInGetNumDevs();
UINT waveOutGetNumDevs();

// The device's name in szPname; MMSYSERR_BADDEVICEID for an index the backend
// does not have (WAVE_MAPPER answers for the first device). At most `cbwic`
// bytes of the structure are written.
MMRESULT waveInGetDevCaps(UINT_PTR uDeviceID, LPWAVEINCAPS pwic, UINT cbwic);
MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, LPWAVEOUTCAPS pwoc, UINT cbwoc);

// Opens device `uDeviceID` (or WAVE_MAPPER) for PCM of the format's rate,
// channels (1 or 2) and bits (8 or 16). With WAVE_FORMAT_QUERY only asks
// whether that would work (the handle may then be null). Callback kinds:
// CALLBACK_NULL, and CALLBACK_THREAD with the thread id in dwCallback; the
// others give MMSYSERR_NOTSUPPORTED.
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
// Stops capture and returns every queued buffer, each with the bytes it holds,
// before it returns.
MMRESULT waveInReset(HWAVEIN hwi);
// WAVERR_STILLPLAYING while buffers are queued (reset first).
MMRESULT waveInClose(HWAVEIN hwi);

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Stops playback and returns every queued buffer before it returns.
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutClose(HWAVEOUT hwo);
// The text of a result code, cut to fit `cchText` bytes with its NUL;
// MMSYSERR_BADERRNUM for a code without one, MMSYSERR_INVALPARAM for no room.
MMRESULT waveOutGetErrorText(MMRESULT mmrError, LPSTR pszText, UINT cchText);
