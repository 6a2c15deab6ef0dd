// What the tests of the media plug-in in the windowed client share: the
// clips made on the spot, the AV control dialog and the media player found
// through the window driver, sound files read and weighed at one frequency,
// pictures compared with a colour, and the process id the dialog publishes
// for the player's taps.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "platform/media/WavFile.h"
#include "platform/registry/WinReg.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoFaces.h"

namespace windriver_tests {

// The clips' tone, apart from the fixtures' 440 Hz and 1,000 Hz microphones
// and the 400, 440, 480 and 660 Hz ring tones; the film's one colour.
inline constexpr int kClipHz = 1500;
inline constexpr QRgb kClipColour = qRgb(255, 128, 0);

inline constexpr int IDC_AVC_MUSIC_ = 7178;
inline constexpr int IDC_AVC_VIDEO_ = 7182;
inline constexpr int IDC_PLAYER_LIST = 7157;
inline constexpr int IDC_PLAYER_ADD = 7158;
inline constexpr int IDC_PLAYER_PLAY = 7161;

inline std::string ControlDialogTitle() { return reinterpret_cast<const char*>(u8"语音视频控制面板"); }
inline std::string PlayerTitle() { return reinterpret_cast<const char*>(u8"媒体播放器"); }

// clip.avi (20 s, 320 x 240, the colour, the tone) and clip.wav (10 s,
// 44.1 kHz stereo, the tone) in `dir`, made by makemedia.
inline void MakeClips(const std::string& bin, const std::string& dir) {
  const std::vector<QStringList> runs = {
      {"avi", QString::fromStdString(dir + "/clip.avi"), "--seconds", "20", "--size", "320x240", "--colour",
       "255,128,0", "--tone", QString::number(kClipHz), "--fps", "10"},
      {"wav", QString::fromStdString(dir + "/clip.wav"), "--seconds", "10", "--rate", "44100", "--channels", "2",
       "--tone", QString::number(kClipHz)}};
  for (const QStringList& args : runs) {
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QString::fromStdString(bin + "/makemedia"), args);
    ASSERT_TRUE(make.waitForFinished(180000)) << args.join(' ').toStdString();
    ASSERT_EQ(make.exitCode(), 0) << args.join(' ').toStdString();
  }
}

// A visible top-level window of that title (UTF-8); "" when none.
inline std::string TopLevelTitled(windriver::WinDriverClient& driver, const std::string& title) {
  for (const windriver::Window& w : driver.List())
    if (w.parent == "0" && w.visible && w.title == title) return w.handle;
  return std::string();
}

inline const windriver::Window* Listed(const std::vector<windriver::Window>& all, const std::string& handle) {
  for (const windriver::Window& w : all)
    if (w.handle == handle) return &w;
  return nullptr;
}

// Whether `handle` is `top` or lies under it.
inline bool Under(const std::vector<windriver::Window>& all, std::string handle, const std::string& top) {
  for (int depth = 0; depth < 64 && handle != "0" && !handle.empty(); ++depth) {
    if (handle == top) return true;
    const windriver::Window* w = Listed(all, handle);
    if (!w) return false;
    handle = w->parent;
  }
  return false;
}

// A click of the person on the visible control `id` anywhere under `top`;
// what was found when there is none.
inline bool ClickControl(windriver::WinDriverClient& driver, const std::string& top, int id, std::string* found) {
  const std::vector<windriver::Window> all = driver.List();
  for (const windriver::Window& w : all) {
    if (w.id != id || !Under(all, w.handle, top)) continue;
    *found += " " + w.handle + (w.visible ? " shown" : " hidden") + " in " + w.parent + " '" + w.title + "'";
    if (w.visible) return driver.ClickItem(w.parent, id);
  }
  return false;
}

// The sound of a WAV file as mono samples (the channels' mean).
struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<double> samples;
};

inline bool ReadSound(const std::string& path, Sound* sound) {
  std::vector<BYTE> bytes;
  plat::media::WavInfo info;
  if (!plat::media::ReadWavFile(path, bytes, info) || info.format.bits != 16 || info.format.channels == 0) return false;
  sound->rate = static_cast<int>(info.format.rate);
  sound->channels = static_cast<int>(info.format.channels);
  const size_t frames = info.dataBytes / (2u * info.format.channels);
  sound->samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (unsigned c = 0; c < info.format.channels; ++c) {
      const size_t at = info.dataOffset + (f * info.format.channels + c) * 2;
      sum += static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    sound->samples[f] = sum / info.format.channels;
  }
  return true;
}

// The frames of a WAV file so far; 0 when it cannot be read.
inline size_t SoundFrames(const std::string& path) {
  Sound s;
  return ReadSound(path, &s) ? s.samples.size() : 0;
}

// The power of the `hertz` component of samples [from, from + n) per sample
// (Goertzel).
inline double Power(const std::vector<double>& s, size_t from, size_t n, int rate, double hertz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n && i < s.size(); ++i) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2) / (static_cast<double>(n) * static_cast<double>(n));
}

// The clip's tone in a recording: its power in the 3 s before frame `start`
// and from 2 s after it, 3 s long. False until the recording reaches that far.
inline bool ToneBeforeAndAfter(const std::string& path, size_t start, double* before, double* after) {
  Sound s;
  if (!ReadSound(path, &s) || s.rate <= 0) return false;
  const size_t r = static_cast<size_t>(s.rate);
  if (start < 3 * r || s.samples.size() < start + 5 * r) return false;
  *before = Power(s.samples, start - 3 * r, 3 * r, s.rate, kClipHz);
  *after = Power(s.samples, start + 2 * r, 3 * r, s.rate, kClipHz);
  return true;
}

// The power the clip's tone must at least have in a recording to count as
// heard: that of a tone at a tenth of the clip's peak (makemedia's level 0.5
// of full scale), 20 dB under it, which leaves room for the mixers, codecs
// and volumes on its way. A sine of peak A has the power A * A / 4 in its own
// bin; silence has none, and white noise spreads its power over all
// frequencies, so that one bin over 3 s holds its variance over the 3 s
// count of samples: full-scale noise stays more than 40 times below.
inline constexpr double kClipPeak = 0.5 * 32767;
inline constexpr double kClipToneFloor = (kClipPeak / 10) * (kClipPeak / 10) / 4;

inline std::string ColourText(QRgb p) {
  return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
}

// The pattern camera's bars, left to right.
inline constexpr QRgb kPatternBars[8] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255),
                                         qRgb(0, 255, 0),     qRgb(255, 0, 255), qRgb(255, 0, 0),
                                         qRgb(0, 0, 255),     qRgb(0, 0, 0)};

// The eight bars along the middle row of `area`; what was seen otherwise.
inline std::string BarsMismatch(const QImage& image, const QRect& area) {
  const int y = area.center().y();
  std::string wrong;
  for (int bar = 0; bar < 8; ++bar) {
    const int x = area.left() + (2 * bar + 1) * area.width() / 16;
    const QRgb p = image.pixel(x, y);
    if (!Near(p, kPatternBars[bar], 48)) wrong += " bar " + std::to_string(bar) + " is " + ColourText(p);
  }
  return wrong;
}

// The clip's colour at the centre of `area` and a quarter of its width in
// from each side; what was seen otherwise.
inline std::string ClipColourMismatch(const QImage& image, const QRect& area) {
  const int y = area.center().y();
  std::string wrong;
  for (int x : {area.left() + area.width() / 4, area.center().x(), area.left() + 3 * area.width() / 4}) {
    const QRgb p = image.pixel(x, y);
    if (!Near(p, kClipColour, 40)) wrong += " at " + std::to_string(x) + "," + std::to_string(y) + " " + ColourText(p);
  }
  return wrong;
}

// HKEY_LOCAL_MACHINE "software\Talvo" "ProcessID" in the registry under
// `root`, as the taps read it; a mark in angle brackets when missing.
inline std::string PublishedProcessId(const std::string& root) {
  plat::SetRegistryRoot(root);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\Talvo", 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[64] = {};
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  const LSTATUS rc = RegQueryValueEx(key, "ProcessID", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  return type == REG_SZ ? std::string(buf) : "<not text>";
}

}  // namespace windriver_tests
