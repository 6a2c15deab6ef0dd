// The HTML chat control: a web view made in place of a dialog's placeholder,
// whose owner writes the whole page. It turns addresses in text into links,
// formats colours for the page, and handles the pictures of the page: a hint
// on a left click, and on a right click a menu to select all, copy, save the
// picture to a file or keep it as one of the user's custom emoticons (through
// the host services). The page's own scripts are off; links open in the
// desktop's browser and the view never leaves its page.
// Lives on the UI thread; the window that creates it owns it.
#pragma once

#include "client/chatui/controls/ChatInternet.h"
#include "client/chatui/controls/MoreHtmlView.h"

// Menus of the control.
constexpr UINT IDR_HTML_MENU = 215;       // first pop-up: the four commands below
constexpr UINT IDR_HTML_HINT_MENU = 570;  // first pop-up: the hint line
constexpr UINT ID_HTML_SELECTALL = 32788;
constexpr UINT ID_HTML_COPY = 32787;
constexpr UINT ID_HTML_SAVEPICTURE = 32771;
constexpr UINT ID_HTML_ADDEMOTION = 32772;
constexpr UINT ID_HTML_HINT = 32829;

// Largest custom emoticon file, and how many the user may keep (885 refuse).
constexpr DWORD CUSTOM_EMOTION_MAX_BYTES = 0x80000;
constexpr size_t CUSTOM_EMOTION_MAX_COUNT = 0x375;

// Results of CHTMLCtrl::DownloadFile.
enum : int {
  HTML_DOWNLOAD_DONE = 0,
  HTML_DOWNLOAD_OPEN_FAILED = 1,  // no connection, or an answer other than 200
  HTML_DOWNLOAD_NO_FILE = 2,      // the file cannot be made, or the answer has no length
  HTML_DOWNLOAD_READ_FAILED = 3,  // the transfer broke off or ended short of its length
  HTML_DOWNLOAD_TOO_LARGE = 4,    // longer than the caller's limit: stopped, the file removed
};

namespace Sallivo {

class CHTMLCtrl : public CMoreHtmlView {
 public:
  CHTMLCtrl();
  ~CHTMLCtrl() override;

  // Takes the place of the placeholder `nID` of `pParent` (same style,
  // rectangle and id) and loads the empty page.
  BOOL CreateFromStatic(UINT nID, CWnd* pParent);
  // Keeps the page; writes it at once (FALSE) when ready, else TRUE: the owner
  // writes it again once the document has completed.
  BOOL SetHtml(const CString& html);
  BOOL WriteHtml();

  // "%06x" of the colour with red first, for after "#" in a page.
  static CString ColorToHtml(COLORREF color);
  // Anchors for the addresses in `text` that begin with `prefix` ("http://",
  // "www"); and mailto anchors for the addresses around each "@".
  static CString MakeUrlLinks(const CString& text, const CString& prefix);
  static CString MakeMailLinks(const CString& text);
  // Fetches `url` into `localPath`; with a dialog its progress control and
  // text control show the progress. One of the HTML_DOWNLOAD_ results.
  // With `maxBytes` (0: none) a longer body stops the transfer there.
  static int DownloadFile(HCHATINTERNET session, LPCTSTR url, LPCTSTR localPath, CWnd* pDialog, UINT textId,
                          UINT progressId, unsigned long long maxBytes = 0);
  // The text of a new GUID in one static buffer.
  static const char* MakeGuidString();

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void ShowPictureMenu(const CString& outerHtml);
  void ShowTextMenu();
  void ShowPictureHint();

  void OnSelectAll();
  void OnCopy();
  void OnSavePicture();
  void OnAddCustomEmotion();

  // Set after the first document completion: the page can be written.
  BYTE m_bReady = 0;
  // The picture under the last right click ("" when none).
  CString m_pictureSource;

 protected:
  void OnDocumentComplete(LPCTSTR lpszURL) override;
  void OnBeforeNavigate2(LPCTSTR lpszURL, BOOL* pbCancel) override;
  void OnDestroy() override;
  void OnSize(UINT nType, int cx, int cy) override;
  // Called after each resize once ready; the transcript refits its page.
  virtual void OnResized() {}

  CString m_pendingHtml;
  CWnd* m_pParent = nullptr;

 private:
  // Highlights the picture at the message's point; its outer HTML, or false
  // when the element there is no picture.
  bool PictureAt(MSG* pMsg, CHtmlElement& element, CString& outerHtml);
  void PictureMessage(const char* text, const char* caption);
};

}  // namespace Sallivo

// In place: "%" and two hexadecimal digits become their byte, "+" a space.
// A "%" without two characters after it is kept as it is.
void UrlDecodeInPlace(char* text);
// The same as CHTMLCtrl::ColorToHtml, for the windows that build pages.
CString ColorToHtmlHex(COLORREF color);
