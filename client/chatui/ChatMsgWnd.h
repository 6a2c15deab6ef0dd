// The transcript pane of the one-to-one message window: the conversation as
// an HTML page. Every message added is kept as HTML (the transcript) and put
// into the page's conversation block; emoticon pictures are placed as empty
// numbered IMG elements whose files are set once they are in the document.
// Each time the page is written (on the document's completion) the whole
// transcript is restored into it. Lives on the UI thread; the message window
// owns it.
#pragma once

#include <string>
#include <vector>

#include "client/chatui/ChatHtml.h"
#include "client/chatui/controls/HTMLCtrl.h"
#include "client/core/NuqMsg.h"

// wParam: a message record (NuqMsg*), which stays the caller's.
constexpr UINT WM_IM_ADDCHATMSG = 1729;

class CChatMsgWnd : public Sallivo::CHTMLCtrl {
 public:
  CChatMsgWnd();
  ~CChatMsgWnd() override;

  void AddMessage(NuqMsg* message);
  void ResetTranscript();
  std::string FormatMessageHtml(NuqMsg* message);
  std::string ConvertText(const std::string& text);
  void WritePage(const std::string& page);
  void AppendHtml(const std::string& html);
  void SetElementContent(const char* tag, const char* id, const std::string& value);
  void ScrollToEnd();
  // The program folder and "face\Emotion".
  static std::string GetEmotionFolder();

  // Set by the message window before it creates the control.
  bool m_bMakeLinks = false;

  const std::string& GetTranscript() const { return m_transcript; }
  const std::vector<std::string>& GetImageFiles() const { return m_context.imageFiles; }

 protected:
  void OnDocumentComplete(LPCTSTR lpszURL) override;
  void OnResized() override;

 private:
  LRESULT OnAddChatMsg(WPARAM wParam, LPARAM lParam);

  std::string m_transcript;
  ChatHtmlContext m_context;
  size_t m_nextImage = 0;
  bool m_bReplace = false;
};
