// The HTML log of a chat room: the public log and the second log of the text
// chat pane, and the gift stage's log. It takes finished line records by
// WM_CHATLOG_ADDLINE, turns each into a fragment by its kind, appends it to a
// document it wrote itself, keeps at most twice its keep limit of lines (then
// rewrites the document with the last keep-limit lines), shows emoticon and
// gift pictures through numbered placeholders, scrolls to the end and reports
// clicks on user links to its parent with WM_CHATLOG_ACTION. Every text that
// came from a person is escaped; links to the web go to the desktop's opener
// and the view never leaves its page. Its context menus select, copy, clear,
// save a picture and keep a picture as a custom emoticon.
// Lives on the UI thread; the window that creates it owns it.
#pragma once

#include <vector>

#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/MoreHtmlView.h"

namespace IMPTPChat {

// The log's menus: the context menu and the picture hint.
constexpr UINT IDR_CHATLOG_MENU = 8038;
constexpr UINT IDR_CHATLOG_HINT_MENU = 8261;
constexpr UINT ID_CHATLOG_CLEAR = 32793;
constexpr UINT ID_CHATLOG_SELECTALL = 32794;
constexpr UINT ID_CHATLOG_COPY = 32795;
constexpr UINT ID_CHATLOG_SAVEPICTURE = 32818;
constexpr UINT ID_CHATLOG_ADDEMOTION = 32819;
constexpr UINT ID_CHATLOG_HINT = 32771;

// Registers the two menus in the program's table (once).
void RegisterChatLogMenus();
// The current local time as "%H:%M:%S".
CString ChatLogTime();
// "<" and ">" as entities.
CString EscapeLogText(const CString& text);

class CHTMLCtrl : public CMoreHtmlView {
 public:
  CHTMLCtrl();
  ~CHTMLCtrl() override;


  // Writes the document when ready; otherwise it waits for the page.
  void SetDocumentText(const CString& text);
  void WriteDocument();
  // The first element of `tag` and `id`: IMG gets `value` as its source,
  // anything else gets it inserted as HTML at its end.
  void SetElementContent(LPCTSTR tag, LPCTSTR id, const CString& value);
  void ScrollToEnd();
  // Applies every stored picture source again and scrolls.
  void RefreshPictures();

  virtual void OnWindowReady(void* unused);
  virtual void ResetDocument();
  virtual void ShowNewText();

  // A system line of the log that does not count as a line.
  void AppendSystemLine(const CString& time, const CString& text);

  // Text and HTML of the lines container ("" without a document).
  CString GetLinesText();
  CString GetLinesHtml();

  // Handlers (public so the owner's tests and tools can drive them).
  LRESULT OnAddLine(WPARAM wParam, LPARAM lParam);
  LRESULT OnClearLines(WPARAM wParam, LPARAM lParam);
  void OnClearCommand() { OnClearLines(0, 0); }
  void OnSelectAll();
  void OnCopy();
  void OnSavePicture();
  void OnAddCustomEmotion();
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void ShowPictureMenu(const CString& outerHtml);
  void ShowTextMenu();
  void ShowPictureHint();

  // Set by the owner.
  int m_nScroll = 0;
  DWORD m_dwRoomId = 0;
  int m_nBackground = 0;
  CString m_strBackgroundUrl;
  int m_nLightScheme = 1;
  int m_nKeepLimit = 25;

  // Readable state.
  CString m_strLastOpenedLink;
  CString m_strPictureSource;
  BYTE m_bDocumentReady = 0;
  int m_nLineCount = 0;
  const std::vector<CString>& PictureSources() const { return m_pictureSources; }

 protected:
  void OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel) override;
  void OnNewWindow2(BOOL* pbCancel) override;
  void OnDocumentComplete(LPCTSTR lpszURL) override;
  void OnDestroy() override;

 private:
  void StoreLine(const CString& fragment);
  void ApplyPictures();
  // The builders of the line kinds.
  void AppendChatLine(const ChatLogItem& item, bool stage);
  void AppendGiftLine(const ChatLogItem& item);
  void AppendGiftPictureLine(const ChatLogItem& item);
  void AppendGiftLinkLine(const ChatLogItem& item);
  CString GiftCountPart(const ChatLogItem& item) const;
  void PostUserAction(const std::string& lowerText);
  bool ElementAt(MSG* pMsg, CHtmlElement& element);

  CString m_strIgnoredUrl = "about:blank";
  CString m_strPendingDocument;
  CString m_strRetained;
  CString m_strOverflow;
  CString m_strLastPiece;
  int m_nFirstKeptPicture = 0;
  int m_nNextPicture = 0;
  std::vector<CString> m_pictureSources;
};

// The signed-in user's number (the plug-in object's; 0 without one) and
// ROOTDIR from the host ("" without a host).
DWORD ChatLogOwnUin();
CString ChatLogRootDir();

}  // namespace IMPTPChat
