// Message boxes, and the one seam through which tests answer every prompt a
// window raises: message boxes, file and font dialogs and pop-up menus. With an
// answerer installed nothing is shown and nothing blocks; without one the real
// Qt dialog runs modally (on the offscreen platform, where nobody could answer,
// the box is refused with its cancel-like answer and a line on stderr).
// Any thread: a prompt from a worker runs on the UI thread and waits.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

class CDialog;

namespace plat::ui {

struct MessageBoxRequest {
  HWND owner = nullptr;
  CString text;
  CString caption;
  UINT type = MB_OK;
};

struct FileDialogRequest {
  bool open = true;
  HWND owner = nullptr;
  CString defaultExt;
  CString fileName;
  CString filter;
  DWORD flags = 0;
};

struct FontDialogRequest {
  HWND owner = nullptr;
  LOGFONT font;
  COLORREF color = 0;
};

struct ColorDialogRequest {
  HWND owner = nullptr;
  COLORREF color = 0;
  DWORD flags = 0;
};

// One line of a menu as shown: a command, a separator or a sub-menu's title
// (MF_POPUP, its items follow one level deeper), with its state flags
// (MF_CHECKED, MF_GRAYED, MF_DEFAULT, MF_OWNERDRAW ...).
struct MenuEntry {
  UINT id = 0;
  CString text;
  UINT flags = 0;
  int depth = 0;
  ULONG_PTR data = 0;  // the item's value (owner-drawn items carry theirs)
};

struct MenuRequest {
  HWND owner = nullptr;
  POINT pt;
  // Enabled command items in order, with their texts.
  std::vector<std::pair<UINT, CString>> items;
  // Every line, in order, as the owner left it after WM_INITMENUPOPUP.
  std::vector<MenuEntry> entries;
};

class PromptAnswerer {
 public:
  virtual ~PromptAnswerer() = default;
  // Returns IDOK, IDYES ... as the button pressed.
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
  // True with the chosen path(s) (several separated by '\n'); false: cancelled.
  virtual bool AnswerFileDialog(const FileDialogRequest&, CString*) { return false; }
  virtual bool AnswerFontDialog(const FontDialogRequest&, LOGFONT*, COLORREF*) { return false; }
  // True with the chosen colour; false: cancelled.
  virtual bool AnswerColorDialog(const ColorDialogRequest&, COLORREF*) { return false; }
  // The chosen command, 0 for none.
  virtual UINT AnswerPopupMenu(const MenuRequest&) { return 0; }
  // A dialog of the program's own, shown by DoModal, once OnInitDialog has
  // run. True when the answerer took it: it ends the dialog itself (clicks a
  // button, EndDialog); DoModal then returns the dialog's result, or waits in
  // its loop for an end the answerer arranged for later. False: the dialog
  // runs as usual.
  virtual bool AnswerDialog(UINT /*templateId*/, CDialog* /*dialog*/) { return false; }
};

// Installs `answerer` for the whole process (null: real dialogs again).
void SetPromptAnswerer(PromptAnswerer* answerer);
PromptAnswerer* GetPromptAnswerer();

// The answer that means "not now" for a set of buttons (OK for a lone OK).
int CancelAnswer(UINT type);
// The answer of the first button (OK, Yes, Abort, Retry).
int FirstAnswer(UINT type);

// An answerer for tests: installs itself for its lifetime, records every
// prompt and answers from its queues, else with the first button, a
// cancelled file or font dialog and no menu command. Thread-safe.
class RecordingAnswerer : public PromptAnswerer {
 public:
  RecordingAnswerer();
  ~RecordingAnswerer() override;

  void QueueAnswer(int id);
  void QueueFile(const CString& path);
  void QueueFont(const LOGFONT& font);
  // ... with the colour the dialog's colour box is set to.
  void QueueFont(const LOGFONT& font, COLORREF colour);
  void QueueMenuCommand(UINT id);
  void QueueColor(COLORREF colour);
  // The next modal dialog is handed to `act`; dialogs with nothing queued run
  // as usual.
  void QueueDialog(std::function<void(CDialog*)> act);

  std::vector<MessageBoxRequest> MessageBoxes() const;
  std::vector<FileDialogRequest> FileDialogs() const;
  std::vector<MenuRequest> Menus() const;
  // The template id of every modal dialog shown, in order.
  std::vector<UINT> Dialogs() const;
  int FontDialogCount() const;
  std::vector<ColorDialogRequest> ColorDialogs() const;

  int AnswerMessageBox(const MessageBoxRequest& request) override;
  bool AnswerFileDialog(const FileDialogRequest& request, CString* path) override;
  bool AnswerFontDialog(const FontDialogRequest& request, LOGFONT* font, COLORREF* color) override;
  bool AnswerColorDialog(const ColorDialogRequest& request, COLORREF* colour) override;
  UINT AnswerPopupMenu(const MenuRequest& request) override;
  bool AnswerDialog(UINT templateId, CDialog* dialog) override;

 private:
  mutable std::mutex mu_;
  PromptAnswerer* previous_;
  std::deque<int> answers_;
  std::deque<CString> files_;
  std::deque<std::pair<LOGFONT, std::optional<COLORREF>>> fonts_;
  std::deque<UINT> menuCommands_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<FileDialogRequest> fileDialogs_;
  std::vector<MenuRequest> menus_;
  std::deque<std::function<void(CDialog*)>> dialogActs_;
  std::vector<UINT> dialogs_;
  int fontDialogs_ = 0;
  std::deque<COLORREF> colours_;
  std::vector<ColorDialogRequest> colorDialogs_;
};

}  // namespace plat::ui

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is the string resource `nIDPrompt` of the program.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
