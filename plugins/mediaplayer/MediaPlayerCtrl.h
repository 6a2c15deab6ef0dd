// CMediaPlayerCtrl: the media player control of the player window, a child
// window of the kit owning one GStreamer playbin. It keeps a current play
// list of media objects and a current item; the item plays, and at its end
// (or when it cannot be played) the next becomes current and plays, until
// the last has ended. Under the picture a stop button and a volume slider.
//
// The player's DSP plug-ins (the taps) are playbin's video and audio
// filters. Pictures come out of an appsink and are painted fitted into the
// control; sound comes out of an appsink into the platform's waveOut. The
// streaming threads only copy data and post window messages: every state
// change happens on the UI thread. The dialog that holds the control owns it
// (created from its template by the run-time class name).
#pragma once

#include <gst/gst.h>

#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/Wnd.h"

// One media item: the path exactly as given, and its name (the file name
// without its extension).
class WmpMedia {
 public:
  explicit WmpMedia(std::string url);
  const std::string& sourceURL() const { return m_url; }
  const std::string& name() const { return m_name; }
  // The same item (not merely the same path).
  bool isIdentical(const WmpMedia* other) const { return other == this; }

 private:
  std::string m_url;
  std::string m_name;
};
using WmpMediaPtr = std::shared_ptr<WmpMedia>;

class WmpPlaylist {
 public:
  explicit WmpPlaylist(std::string name) : m_name(std::move(name)) {}
  int count() const { return static_cast<int>(m_items.size()); }
  void appendItem(const WmpMediaPtr& media) {
    if (media) m_items.push_back(media);
  }
  void removeItem(const WmpMediaPtr& media);
  // Null outside the list.
  WmpMediaPtr item(int index) const;
  int indexOf(const WmpMedia* media) const;
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  std::vector<WmpMediaPtr> m_items;
};
using WmpPlaylistPtr = std::shared_ptr<WmpPlaylist>;

// The window message (sent to the control's parent) that tells of a new
// current item; lParam is the WmpMedia*, valid during the call.
inline constexpr UINT kPlayerCurrentItemChange = 5806;
// Sent to the parent after an item could not be played and the player has
// moved on; lParam is the WmpMedia* of the failed item, valid during the call.
inline constexpr UINT kPlayerMediaError = 5807;

class CMediaPlayerCtrl : public CWnd, public CObject {
  DECLARE_DYNCREATE(CMediaPlayerCtrl)

 public:
  enum class PlayState { Stopped, Playing };

  CMediaPlayerCtrl();
  ~CMediaPlayerCtrl() override;

  // "9.0.0.0" when the player can be made, else "0.0.0.0".
  std::string versionInfo() const;
  void put_enabled(bool enabled);

  WmpPlaylistPtr newPlaylist(const std::string& name, const std::string& url);
  WmpMediaPtr newMedia(const std::string& url);
  WmpPlaylistPtr currentPlaylist() const { return m_playlist; }
  void put_currentPlaylist(const WmpPlaylistPtr& playlist);

  // controls
  void play();
  void stop();
  void put_currentItem(const WmpMediaPtr& media);
  WmpMediaPtr currentItem() const { return m_current; }
  PlayState playState() const { return m_state; }

  // settings: volume 0 to 100 (50 at start), the player's own gain after
  // its filters.
  int settingsVolume() const { return m_volume; }
  void put_volume(int volume);

  // The picture painted last (a copy), empty before the first.
  QImage LastFrame() const;
  CSliderCtrl& VolumeSlider() { return m_slider; }
  CButton& StopButton() { return m_stopButton; }

  // Tests: the version text the control reports instead of its own (null:
  // its own again).
  static void SetVersionInfoForTests(const char* version);

  static constexpr UINT kStopButtonId = 100;
  static constexpr UINT kVolumeSliderId = 101;

 protected:
  int OnCreate() override;
  void OnDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  friend struct PlayerSinks;
  LRESULT OnBusEvent(WPARAM wParam, LPARAM lParam);
  LRESULT OnFrameReady(WPARAM wParam, LPARAM lParam);
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);
  void OnStopClicked();

  bool MakePipeline();
  void ReleasePipeline();
  void StartCurrent();
  void HaltPipeline();
  void ItemEnded();
  void MakeCurrent(const WmpMediaPtr& media);
  CRect PictureRect() const;
  void Layout();

  // Streaming threads.
  void TakeVideoSample(GstSample* sample);
  void TakeAudioSample(GstSample* sample);
  void CloseSound();

  GstElement* m_playbin = nullptr;
  GstBus* m_bus = nullptr;
  HWND m_self = nullptr;  // posted to from the streaming threads
  WmpPlaylistPtr m_playlist;
  WmpMediaPtr m_current;
  PlayState m_state = PlayState::Stopped;
  int m_volume = 50;
  // Bumped at every start, so that a late end of an earlier item is ignored.
  std::atomic<unsigned> m_generation{0};

  mutable std::mutex m_frameLock;
  QImage m_frame;
  std::atomic<bool> m_framePosted{false};

  struct Sound;
  std::unique_ptr<Sound> m_sound;

  CButton m_stopButton;
  CSliderCtrl m_slider;
};
