// The broadcast display of a room window: the latest broadcasts ("小喇叭"
// messages) with the sender, a badge and the text in the sender's colour and
// size. Room references "[ROOM ID=n TYPE=t]" in a text become "进入该房间"
// links; a click on one asks the pane (WM_BROADCAST_ENTERROOM) to enter the
// room. Every text of a sender is escaped before links are sought.
// Lives on the UI thread; the broadcast pane owns it.
#pragma once

#include <map>
#include <string>

#include "plugins/chatroom/MoreHtmlView.h"

namespace IMPTPChat {

// Longest broadcast text shown, in bytes; a longer one gives an empty block.
constexpr int kBroadcastMaxBytes = 200;

class CBroadMsgHtmlCtrl : public CMoreHtmlView {
 public:
  CBroadMsgHtmlCtrl();
  ~CBroadMsgHtmlCtrl() override;


  void AppendBroadcast(DWORD sender, const CString& nickname, COLORREF colour, long heightTwips,
                       const CString& text);
  // The block of one broadcast ("" for a text over 200 bytes).
  CString FormatBroadcast(DWORD sender, const CString& nickname, COLORREF colour, long heightTwips,
                          const CString& text);
  // The text with its room references as links; the text is escaped first.
  static CString LinkRoomReferences(const CString& text);
  static bool ParseRoomLinkToken(const std::string& token, DWORD& roomId, int& type);
  void HandleRoomUrl(const CString& url);
  static void ParseUrlQuery(const std::string& text, std::map<std::string, std::string>& out);

  void ResetDocument();
  LRESULT OnClear(WPARAM wParam = 0, LPARAM lParam = 0);
  void OnClearCommand() { OnClear(); }
  void OnCopy();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // Text and HTML of the broadcasts container.
  CString GetBlocksText();
  CString GetBlocksHtml();

  int m_nScroll = 0;
  BYTE m_bDocumentReady = 0;
  int m_nBlockCount = 0;
  const int m_nRebuildLimit = 10;

 protected:
  void OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel) override;
  void OnNewWindow2(BOOL* pbCancel) override;
  void OnDocumentComplete(LPCTSTR lpszURL) override;
  void OnDestroy() override;

 private:
  void InsertBroadcastHtml(const CString& block);
  void InsertBlocks(const CString& html);
  void Scroll();

  CString m_strLastBlock;
  CString m_strRetained;
  CString m_strPendingDocument;
  CString m_strIgnoredUrl = "about:blank";
  CString m_strFaceFolder;
};

}  // namespace IMPTPChat
