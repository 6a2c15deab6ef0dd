// The text chat pane's sending: the input and finished texts become room
// messages for the room window, with the Enter rule, the refusals, the
// escaping, and pictures saved, uploaded and sent again with their address.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/chatui/controls/ScreenGrab.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/Input.h"
#include "plugins/chatroom/RoomScreenshot.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

namespace {

const char* const kEmptyText = "不能发送空信息";
const char* const kRepeatedText = "不能发送重复信息";
const char* const kStillUploading = "正在传送上一张截图,请稍候进行...";
const char* const kPictureTooLarge = "选取的图片太大，不能传送!";
const char* const kSendFailed = "发送消息失败!";

constexpr BYTE OPTION_ENTER_SENDS = 6;
// Consulted only for a pending picture without a recorded kind: an id from here up is then taken
// for a screenshot.
constexpr DWORD kFirstScreenshotId = 3001;

const char* const kPictureOpen = "<USE SRC=";
const char* const kPictureWebOpen = "<USE SRC=http://";
const char* const kPictureClose = "></IMG>";

// The search goes on behind the inserted text, so a replacement that itself contains `from` cannot
// loop. An empty `from` would match at every position and is turned away.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Only a web address the service's picture host could have given goes into
// a message: no blank, quote or tag character that would end the picture's
// source early or start markup of its own.
bool IsSafePictureAddress(const std::string& url) {
  // The lowered copy serves the scheme test alone; the character test below reads the address as
  // given.
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t scheme = 0;
  if (lower.rfind("http://", 0) == 0) {
    scheme = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    scheme = 8;
  } else {
    return false;
  }
  // A scheme with nothing behind it is no address.
  if (url.size() <= scheme) return false;
  // Unsigned, so bytes of 0x80 and above do not turn negative and count as lower than a blank.
  for (unsigned char c : url)
    if (c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>') return false;
  return true;
}

// The extension the message gives the custom emoticon `number`: the one of
// its picture tag, "gif" when the tag has none of the three.
std::string ExtensionInText(const std::string& text, DWORD number) {
  // For number 12 the search is for the opening marker followed by "12.", and the three characters
  // behind the dot decide. Fewer than three, or others, fall through to "gif".
  const std::string tag = kPictureWebOpen + std::to_string(number) + ".";
  const size_t at = text.find(tag);
  if (at != std::string::npos) {
    std::string rest = text.substr(at + tag.size(), 3);
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
    if (rest == "jpg" || rest == "bmp" || rest == "gif") return rest;
  }
  return "gif";
}

// Gives -1 for a file that is missing, not a regular file or unreadable in size, so the caller can
// tell that from an empty file's 0. A path that cannot be converted is tried as it stands.
long long FileBytes(const std::string& winPath) {
  std::string native;
  if (!plat::NativePath(winPath, native)) native = winPath;
  std::error_code error;
  if (!std::filesystem::is_regular_file(native, error)) return -1;
  const auto size = std::filesystem::file_size(native, error);
  return error ? -1 : static_cast<long long>(size);
}

}  // namespace

// SendMessage returns only after the window has handled the message, so the pointer into `wire` is
// good for that long and no longer. A receiver that needs the text later has to copy it.
void CTextChatDlg::SendToRoom(UINT message, DWORD receiver, const CString& wire) {
  ::SendMessage(m_hRoomWnd, message, static_cast<WPARAM>(receiver), reinterpret_cast<LPARAM>(wire.GetString()));
}

BOOL CTextChatDlg::PreTranslateMessage(MSG* pMsg) {
  if (m_ToolTip.GetSafeHwnd()) m_ToolTip.RelayEvent(pMsg);
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_pInput && pMsg->hwnd == m_Input.GetSafeHwnd()) {
    IMBase* host = IMBase::GetIMInstance();
    bool enterSends = false;
    // Without an answer from the host the key is the editor's.
    if (!host || !host->GetOptionFlag(OPTION_ENTER_SENDS, &enterSends)) return FALSE;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // With the option on, Enter sends and Ctrl+Enter goes to the editor; with it off, the two
    // swap.
    if (enterSends != ctrl) {
      SendInputText();
      return TRUE;
    }
    // Returns without asking CDialog, which could take Enter as the press of the default button.
    return FALSE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CTextChatDlg::BuildChatTextFormat(ChatTextFormat& out, const CString& text) {
  out.text = text;
  CHARFORMAT cf;
  cf.cbSize = sizeof(CHARFORMAT);
  cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
  if (m_pInput) m_Input.GetSelectionCharFormat(cf);
  out.face = cf.szFaceName;
  // yHeight is in twips, 20 to the point. Adding 5 rounds up only from a remainder of 15: 240
  // gives 12, 195 gives 10, 190 gives 9.
  out.size = static_cast<DWORD>((cf.yHeight + 5) / 20);
  out.colour = cf.crTextColor;
  out.bold = (cf.dwEffects & CFE_BOLD) ? 1 : 0;
  out.italic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
  out.underline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
  out.sender = m_dwMyUin;
  if (out.sender == 0) {
    if (IMBase* host = IMBase::GetIMInstance()) {
      IMContact own;
      host->GetMyInfo(&own);
      out.sender = own.number;
    }
  }
  out.receiver = 0;
  if (m_pTargets && m_pTargets->GetCount() > 0) {
    const int selected = m_pTargets->GetCurSel();
    // With nothing selected the first entry is the target. An empty list leaves the receiver 0,
    // which SendInputText does not record as a recent target.
    out.receiver = static_cast<DWORD>(m_pTargets->GetItemData(selected < 0 ? 0 : selected));
  }
  out.isPrivate = (m_btnPrivate.GetSafeHwnd() && m_btnPrivate.GetCheck() == 1) ? 1 : 0;
  out.action = "";
  out.senderName = "";
  out.receiverName = "";
}

// Also forgets the message waiting for its upload, so a result that arrives later finds nothing to
// send.
void CTextChatDlg::ClearInput() {
  m_WaitingUpload.clear();
  if (m_pInput) {
    m_Input.SetSel(0, -1);
    m_Input.ClearSelection();
  }
}

void CTextChatDlg::ClearPendingPictures() {
  m_PendingPictures.clear();
  m_PendingKinds.clear();
}

// Both maps are keyed by the same id and are cleared together; adding an id again replaces its
// picture and kind.
void CTextChatDlg::AddPendingPicture(DWORD id, const QImage& picture, ChatPictureKind kind) {
  m_PendingPictures[id] = picture;
  m_PendingKinds[id] = kind;
}

void CTextChatDlg::StartScreenCapture() {
  const int maxWidth = RoomType() == ROOM_TYPE_TEN ? ROOMSHOT_MAX_WIDTH_TEN : ROOMSHOT_MAX_WIDTH;
  CaptureRoomScreen(m_Grab, this, maxWidth);
}

void CTextChatDlg::SendInputText() {
  // 1-2. The content, escaped; picture tags stay as they are.
  CString text = m_pInput ? m_Input.GetContentText() : CString();
  text.Replace("<", "&lt;");
  text.Replace(">", "&gt;");
  text.Replace("&lt;IMG SRC=http://", "<IMG SRC=http://");
  text.Replace("&gt;&lt;/IMG&gt;", "></IMG>");
  text.Replace("&lt;USE SRC=http://", "<USE SRC=http://");
  text.Replace("&gt;&lt;/IMG&gt;", "></IMG>");

  // 3-4. The record, its wire text, and the target among the recent ones.
  ChatTextFormat record;
  BuildChatTextFormat(record, text);
  const CString wire = FormatChatText(record);
  // This comes before the refusals, so a message that is then refused still moves its target up.
  if (record.receiver != 0) UpdateRecentTarget(record.receiver, MemberName(record.receiver), true);

  // 5-7. The refusals.
  if (text.IsEmpty()) {
    AddSystemLine(kEmptyText, TRUE);
    // Forgetting the last text means the same words may be sent again after an empty attempt.
    m_strLastSent = "";
    return;
  }
  // The comparison is between escaped texts, as stored below. Pending pictures lift the rule,
  // since the same words may come with another picture.
  if (text == m_strLastSent && m_PendingPictures.empty()) {
    AddSystemLine(kRepeatedText, TRUE);
    ClearInput();
    return;
  }
  if (!m_hRoomWnd) {
    ClearInput();
    return;
  }

  // 8-11. Out it goes.
  m_strLastSent = text;
  if (m_PendingPictures.empty()) {
    SendToRoom(record.isPrivate ? WM_ROOM_SENDTEXT_PRIVATE : WM_ROOM_SENDTEXT, record.receiver, wire);
  } else {
    SendPictureMessage(record);
  }
  // Not ClearInput: that would also drop the message SendPictureMessage has just left in
  // m_WaitingUpload for its address.
  if (m_pInput) {
    m_Input.SetSel(0, -1);
    m_Input.ClearSelection();
  }
}

// Parks the record in m_WaitingUpload, starts the upload and shows the sender a local echo. The
// message with the uploaded address goes out later, from OnSendResult.
void CTextChatDlg::SendPictureMessage(const ChatTextFormat& record) {
  const auto dropAll = [this] {
    ClearPendingPictures();
    m_WaitingUpload.clear();
  };
  // 1. One picture message at a time.
  if (!m_WaitingUpload.empty()) {
    AddSystemLine(kStillUploading, TRUE);
    ClearPendingPictures();
    return;
  }
  // 2-3. The message waits for its picture's address.
  m_WaitingUpload[static_cast<DWORD>(m_PendingPictures.size())] = record;
  IMBase* host = IMBase::GetIMInstance();
  if (!host) {
    dropAll();
    return;
  }
  // 4-5. Every picture as a file under the data root.
  std::string root;
  host->GetConfigString("ROOTDIR", &root);
  const std::string text = record.text.str();
  std::string folder;
  std::string file;
  // `folder` and `file` are overwritten on each pass, so after the loop they name the last picture
  // visited; the size check, the upload and the echo use those.
  for (auto& [id, picture] : m_PendingPictures) {
    auto kind = m_PendingKinds.find(id);
    const bool screenshot = kind != m_PendingKinds.end() ? kind->second == ChatPictureKind::Screenshot
                                                          : id >= kFirstScreenshotId;
    char name[96];
    if (screenshot) {
      folder = root + "ScreenBmp";
      std::snprintf(name, sizeof name, "ScreenBmp\\%ld.jpg", static_cast<long>(id));
      file = root + name;
      CCutImage image;
      // A screenshot exists only in memory and has to be written out before it can be uploaded.
      // For a custom emoticon only the path is worked out.
      image.CreateFromImage(picture);
      std::string nativeFile, nativeFolder;
      if (plat::NativePath(file, nativeFile) && plat::NativePath(folder, nativeFolder))
        SaveImageAsJpeg(image, nativeFile.c_str(), nativeFolder.c_str());
    } else {
      // A custom emoticon's id lies 2000 above its number: id 2012 is number 12, whose file is 12
      // plus the extension found in the text.
      const DWORD number = id - 2000;
      std::snprintf(name, sizeof name, "%lu\\UserFace", static_cast<unsigned long>(m_dwMyUin));
      folder = root + name;
      std::snprintf(name, sizeof name, "\\%lu\\UserFace\\%lu.", static_cast<unsigned long>(m_dwMyUin),
                    static_cast<unsigned long>(number));
      file = root + name + ExtensionInText(text, number);
    }
  }

  // 6. The last picture's file decides. A missing file would keep the
  // message waiting for an upload that never comes: it is dropped instead.
  const long long bytes = FileBytes(file);
  if (bytes < 0) {
    AddSystemLine(kSendFailed, TRUE);
    dropAll();
    return;
  }
  // A file of exactly ROOM_MAX_PICTURE_BYTES still goes.
  if (bytes > ROOM_MAX_PICTURE_BYTES) {
    AddSystemLine(kPictureTooLarge, TRUE);
    dropAll();
    return;
  }

  // 7. The upload; the host reports its result later.
  const WORD type = RoomType();
  if (type == ROOM_TYPE_TEN || type == ROOM_TYPE_LARGE) {
    std::string native;
    if (!plat::NativePath(file, native)) native = file;
    host->UploadImage(m_dwRoomId, CString(native), type);
  }
  // Only the pictures are let go here; the record stays in m_WaitingUpload until OnSendResult.
  ClearPendingPictures();

  // 8-9. The own echo shows the local file at once. Only the picture's
  // reference is rewritten: the words around it stay as typed.
  std::string echo = FormatChatText(record).str();
  const std::string local = std::string(kPictureOpen) + "\"file:///" + folder + "\\";
  for (size_t at = echo.find(kPictureWebOpen); at != std::string::npos; at = echo.find(kPictureWebOpen, at)) {
    const size_t from = at + std::strlen(kPictureWebOpen);
    const size_t close = echo.find(kPictureClose, from);
    if (close == std::string::npos) break;
    const std::string replaced = local + echo.substr(from, close - from) + "\"";
    echo.replace(at, close - at, replaced);
    // Steps over the new text, so the search resumes at the closing marker.
    at += replaced.size();
  }
  SendToRoom(record.isPrivate ? WM_ROOM_SHOWPICTURE_PRIVATE : WM_ROOM_SHOWPICTURE, record.receiver, CString(echo));
}

// Code 0 means the upload succeeded. The waiting message is dropped either way, since a leftover
// entry would have every later picture message refused as still uploading.
void CTextChatDlg::OnSendResult(int code, const CString& url) {
  if (code != 0) {
    AddSystemLine(kSendFailed, TRUE);
  } else {
    SendUploadedPictures(url);
  }
  m_WaitingUpload.clear();
}

void CTextChatDlg::SendUploadedPictures(const CString& url) {
  // Nothing waits when the input was cleared in the meantime.
  if (m_WaitingUpload.empty()) return;
  const std::string address = url.str();
  if (!IsSafePictureAddress(address)) {
    AddSystemLine(kSendFailed, TRUE);
    m_WaitingUpload.clear();
    return;
  }
  for (const auto& [key, entry] : m_WaitingUpload) {
    std::string wire = FormatChatText(entry).str();
    const size_t open = wire.find(kPictureOpen);
    const size_t close = wire.find(kPictureClose);
    // The source between the markers must hold at least one character, otherwise the message goes
    // out unchanged.
    if (open != std::string::npos && close != std::string::npos && close > open + std::strlen(kPictureOpen)) {
      const size_t start = open + std::strlen(kPictureOpen);
      ReplaceAll(wire, wire.substr(start, close - start), address);
    }
    SendToRoom(entry.isPrivate ? WM_ROOM_SENDPICTURE_PRIVATE : WM_ROOM_SENDPICTURE, entry.receiver, CString(wire));
  }
}

// Takes the text as it is: nothing is escaped, and the editor's content and pending pictures are
// left alone. The font and target still come from the pane, and m_strLastSent is shared with
// SendInputText, so each sees the other's last text.
void CTextChatDlg::SendReadyText(const CString& text) {
  ChatTextFormat record;
  BuildChatTextFormat(record, text);
  const CString wire = FormatChatText(record);
  if (text.IsEmpty()) {
    AddSystemLine(kEmptyText, TRUE);
    m_strLastSent = text;
    return;
  }
  if (text == m_strLastSent) {
    AddSystemLine(kRepeatedText, TRUE);
    return;
  }
  // Leaves before the text is remembered, so it does not count as a repeat once there is a room
  // window.
  if (!m_hRoomWnd) return;
  m_strLastSent = text;
  SendToRoom(record.isPrivate ? WM_ROOM_SENDTEXT_PRIVATE : WM_ROOM_SENDTEXT, record.receiver, wire);
}

}  // namespace IMPTPChat
