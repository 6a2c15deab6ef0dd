// The gift stage of a large room: every gift given in the room is played as
// lines of an HTML log over the stage picture, a heading, rows of the gift's
// pictures (at most 40 pictures a step, a step every 500 ms) and a closing
// line with the total. The room window queues the gifts as their notices
// arrive; the text chat pane also posts some chat lines straight to the log.
// A child dialog of its room window, UI thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/ui/Dialog.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/HTMLCtrl.h"

namespace IMPTPChat {

constexpr UINT IDD_GIFTSHOW = 8300;
constexpr UINT IDC_GIFTSHOW_LOG = 482;
constexpr UINT IDC_GIFTSHOW_GROUP = 483;
constexpr int kStageLogKeep = 10;
constexpr int kStageStepPictures = 40;
constexpr UINT kStageStepMs = 500;

// One gift waiting to be played, or being played.
struct PendingGift {
  DWORD sender = 0;
  DWORD receiver = 0;
  DWORD giftId = 0;
  uint32_t remaining = 0;
  uint32_t total = 0;
  uint32_t shown = 0;
};

// Pictures of a gift in one row of the stage: as many as fit in the stage
// less its margins, at least one when the gift has a picture size; 0 (no
// rows) without one.
int StagePicturesPerRow(int stageWidth, bool hasSize, int pictureWidth);

// What one step of a gift shows, and the gift moved on by it.
struct StageStep {
  bool heading = false;
  struct Row {
    int pictures = 0;
    uint32_t running = 0;  // pictures of this gift shown up to this row's end
  };
  std::vector<Row> rows;
  bool closing = false;  // the gift is done
  uint32_t shownInStep = 0;
};
StageStep PlanStageStep(PendingGift& gift, int picturesPerRow);

class CGiftShowDlg : public CDialog {
 public:
  CGiftShowDlg();
  ~CGiftShowDlg() override;

  // Makes the pane (template 8300) as a child of its room window.
  BOOL Create(CWnd* pRoomWindow);

  // A gift notice of the room: played after the gifts before it.
  void QueueGiftAnimation(DWORD sender, DWORD receiver, DWORD giftId, DWORD count);
  // One step of the first pending gift (the timer's work).
  void PlayStep();

  CHTMLCtrl m_Log;
  std::list<PendingGift> m_Pending;
  HWND m_hRoomWnd = nullptr;
  DWORD m_dwRoomId = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // Every line goes to the log here (the log frees it).
  virtual void Post(ChatLogItem* item);

 private:
  CString NameOf(DWORD uin);
};

// The pane's dialog template.
const DlgTemplate& GiftStageTemplate();

}  // namespace IMPTPChat
