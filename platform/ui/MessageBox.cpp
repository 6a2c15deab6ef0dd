/*
 * Asks message box questions and lets an installed answerer reply in place of the user. MessageBox
 * goes one of three ways: to the answerer, to stderr with a cancel-like answer when nobody can
 * click, or to a real Qt box with its own event loop. RecordingAnswerer installs itself for its
 * lifetime, notes the prompts it gets and replies from first-in, first-out queues, all under one
 * mutex. Boxes with an owner watch it, because it can be destroyed while the question is still
 * open.
 */
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/ui/KitInternal.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

namespace plat::ui {

namespace {
// Atomic because a message box can be asked for on another thread. The pointer is not owned:
// whoever sets it must clear it before the answerer dies.
std::atomic<PromptAnswerer*> gAnswerer{nullptr};
}

void SetPromptAnswerer(PromptAnswerer* answerer) { gAnswerer.store(answerer); }
PromptAnswerer* GetPromptAnswerer() { return gAnswerer.load(); }

// The answer for a box that ends without a click. Yes/No has no cancel button, so it gives No; a
// box with OK alone gives OK.
int CancelAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

// The leftmost button of each type, given by RecordingAnswerer when no answer is queued. OK/Cancel
// falls to the default and gives OK.
int FirstAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

// Remembers the answerer it replaces, so they can be nested. They must be destroyed in reverse
// order, or a dead one would be put back.
RecordingAnswerer::RecordingAnswerer() : previous_(GetPromptAnswerer()) { SetPromptAnswerer(this); }
RecordingAnswerer::~RecordingAnswerer() { SetPromptAnswerer(previous_); }

void RecordingAnswerer::QueueAnswer(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_.push_back(id);
}

void RecordingAnswerer::QueueFile(const CString& path) {
  std::lock_guard<std::mutex> lock(mu_);
  files_.push_back(path);
}

void RecordingAnswerer::QueueFont(const LOGFONT& font) {
  std::lock_guard<std::mutex> lock(mu_);
  // No colour is queued, so AnswerFontDialog leaves the caller's colour as it is.
  fonts_.emplace_back(font, std::nullopt);
}

void RecordingAnswerer::QueueFont(const LOGFONT& font, COLORREF colour) {
  std::lock_guard<std::mutex> lock(mu_);
  fonts_.emplace_back(font, colour);
}

void RecordingAnswerer::QueueMenuCommand(UINT id) {
  std::lock_guard<std::mutex> lock(mu_);
  menuCommands_.push_back(id);
}

void RecordingAnswerer::QueueDialog(std::function<void(CDialog*)> act) {
  std::lock_guard<std::mutex> lock(mu_);
  dialogActs_.push_back(std::move(act));
}

std::vector<UINT> RecordingAnswerer::Dialogs() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy made under the lock, so the caller can walk it while further prompts are
  // recorded.
  return dialogs_;
}

bool RecordingAnswerer::AnswerDialog(UINT templateId, CDialog* dialog) {
  std::function<void(CDialog*)> act;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Noted before the queue is looked at, so a dialog without a queued act is listed as well.
    dialogs_.push_back(templateId);
    if (dialogActs_.empty()) return false;
    act = std::move(dialogActs_.front());
    dialogActs_.pop_front();
  }
  // Outside the lock: the act may raise further prompts.
  if (act) act(dialog);
  // True once a queue entry was used, even if it held an empty function.
  return true;
}

std::vector<MessageBoxRequest> RecordingAnswerer::MessageBoxes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boxes_;
}

std::vector<FileDialogRequest> RecordingAnswerer::FileDialogs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fileDialogs_;
}

std::vector<MenuRequest> RecordingAnswerer::Menus() const {
  std::lock_guard<std::mutex> lock(mu_);
  return menus_;
}

int RecordingAnswerer::FontDialogCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fontDialogs_;
}

int RecordingAnswerer::AnswerMessageBox(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  boxes_.push_back(request);
  // An empty queue is no failure here. After one QueueAnswer(IDNO), the first of two Yes/No boxes
  // gets No and the second gets Yes.
  if (answers_.empty()) return FirstAnswer(request.type);
  const int a = answers_.front();
  answers_.pop_front();
  return a;
}

bool RecordingAnswerer::AnswerFileDialog(const FileDialogRequest& request, CString* path) {
  std::lock_guard<std::mutex> lock(mu_);
  fileDialogs_.push_back(request);
  if (files_.empty()) return false;
  // The queued file is used up even when the caller passes no place for the path.
  if (path) *path = files_.front();
  files_.pop_front();
  return true;
}

bool RecordingAnswerer::AnswerFontDialog(const FontDialogRequest&, LOGFONT* font, COLORREF* colour) {
  std::lock_guard<std::mutex> lock(mu_);
  // Font dialogs are just counted; their requests are not kept.
  ++fontDialogs_;
  if (fonts_.empty()) return false;
  if (font) *font = fonts_.front().first;
  if (colour && fonts_.front().second) *colour = *fonts_.front().second;
  fonts_.pop_front();
  return true;
}

void RecordingAnswerer::QueueColor(COLORREF colour) {
  std::lock_guard<std::mutex> lock(mu_);
  colours_.push_back(colour);
}

std::vector<ColorDialogRequest> RecordingAnswerer::ColorDialogs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return colorDialogs_;
}

bool RecordingAnswerer::AnswerColorDialog(const ColorDialogRequest& request, COLORREF* colour) {
  std::lock_guard<std::mutex> lock(mu_);
  colorDialogs_.push_back(request);
  if (colours_.empty()) return false;
  if (colour) *colour = colours_.front();
  colours_.pop_front();
  return true;
}

UINT RecordingAnswerer::AnswerPopupMenu(const MenuRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  menus_.push_back(request);
  // 0 stands for a menu closed without a choice. A queued id is not checked here: TrackPopupMenu
  // turns one that cannot be picked into 0.
  if (menuCommands_.empty()) return 0;
  const UINT id = menuCommands_.front();
  menuCommands_.pop_front();
  return id;
}

namespace {

// Qt's offscreen platform shows nothing on a screen, so a real box would wait for a click that
// cannot come.
bool Headless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

int ShowRealBox(const MessageBoxRequest& r) {
  QWidget* owner = nullptr;
  if (CWnd* w = CWnd::FromHandle(r.owner)) owner = w->GetWidget();
  // Made on the heap and watched: the owner's widget, deleted while the box
  // runs, takes the box with it. The box closes as soon as its owner is
  // destroyed, and the answer is then the cancel-like one.
  QPointer<QMessageBox> guard = new QMessageBox(owner);
  QMessageBox& box = *guard;
  box.setEnabled(true);  // its owner is held, the box is not
  box.setText(detail::ToQ(r.text));
  box.setWindowTitle(r.caption.IsEmpty() ? QCoreApplication::applicationName() : detail::ToQ(r.caption));
  switch (r.type & MB_ICONMASK) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  // Pairs each button with its Windows id, since the box reports the clicked button as a pointer.
  std::vector<std::pair<QPushButton*, int>> buttons;
  auto add = [&](const QString& text, QMessageBox::ButtonRole role, int id) {
    buttons.emplace_back(box.addButton(text, role), id);
  };
  switch (r.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      add(QStringLiteral(u"确定"), QMessageBox::AcceptRole, IDOK);
      add(QStringLiteral(u"取消"), QMessageBox::RejectRole, IDCANCEL);
      break;
    case MB_ABORTRETRYIGNORE:
      // The lone reject button is the one Qt presses for Escape, so Escape gives Abort here, as
      // CancelAnswer does.
      add(QStringLiteral(u"中止"), QMessageBox::RejectRole, IDABORT);
      add(QStringLiteral(u"重试"), QMessageBox::AcceptRole, IDRETRY);
      add(QStringLiteral(u"忽略"), QMessageBox::AcceptRole, IDIGNORE);
      break;
    case MB_YESNOCANCEL:
      add(QStringLiteral(u"是"), QMessageBox::YesRole, IDYES);
      add(QStringLiteral(u"否"), QMessageBox::NoRole, IDNO);
      add(QStringLiteral(u"取消"), QMessageBox::RejectRole, IDCANCEL);
      break;
    case MB_YESNO:
      add(QStringLiteral(u"是"), QMessageBox::YesRole, IDYES);
      add(QStringLiteral(u"否"), QMessageBox::NoRole, IDNO);
      break;
    case MB_RETRYCANCEL:
      add(QStringLiteral(u"重试"), QMessageBox::AcceptRole, IDRETRY);
      add(QStringLiteral(u"取消"), QMessageBox::RejectRole, IDCANCEL);
      break;
    default:
      add(QStringLiteral(u"确定"), QMessageBox::AcceptRole, IDOK);
      break;
  }
  // The default button's index sits in bits 8 to 11: MB_DEFBUTTON2 is 0x100, which shifts to 1 and
  // picks the second button, No in a Yes/No box. An index past the last button leaves the choice
  // to Qt.
  const size_t def = ((r.type & MB_DEFMASK) >> 8);
  if (def < buttons.size()) box.setDefaultButton(buttons[def].first);
  if (r.type & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Modal to its owner alone (the caller holds the owner): the toolkit's own
  // modal run would block every window of the program.
  box.setWindowModality(Qt::NonModal);
  detail::EnsureToolkitTranslations();
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  // If the box is deleted together with its owner's widget, `finished` may not come; without this
  // the loop would run on.
  QObject::connect(&box, &QObject::destroyed, &loop, &QEventLoop::quit);
  bool ownerGone = false;
  std::optional<detail::ReleaseWatch> watch;
  if (r.owner) {
    // `guard` is captured by value and turns null when the box is deleted, so reject() is not
    // called on a dead box. Rejecting it ends the loop.
    watch.emplace(r.owner, [&ownerGone, guard] {
      ownerGone = true;
      if (guard) guard->reject();
    });
  }
  box.show();
  // A quit before exec has no effect, so the loop must not start for a box that is already closed.
  if (box.isVisible()) {
    detail::ModalLoopBegins();
    loop.exec(QEventLoop::DialogExec);
  }
  // The callback writes to the local `ownerGone`, so the watch ends before that is read and goes
  // out of scope.
  watch.reset();
  // Stands unless a button was clicked while the box and its owner still existed.
  int answer = CancelAnswer(r.type);
  if (guard && !ownerGone) {
    for (auto& [b, id] : buttons) {
      if (guard->clickedButton() == b) answer = id;
    }
  }
  // Deletes nothing when the owner already took the box. Done while `loop` is alive, as the box's
  // destruction signals it.
  delete guard.data();
  return answer;
}

}  // namespace

}  // namespace plat::ui

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType) {
  plat::ui::MessageBoxRequest r;
  r.owner = hWnd;
  r.text = lpText;
  r.caption = lpCaption ? CString(lpCaption) : CString("Error");
  r.type = uType;
  // Set beforehand, so there is a valid answer even if the question is not run.
  int result = plat::ui::CancelAnswer(uType);
  // The box holds its owner's window while it is up, answered by a test or
  // by the user alike.
  auto modal = [&](const std::function<int()>& ask) {
    // The function captures locals by reference and `result` is read right after, so this relies
    // on it having finished when the call returns.
    plat::ui::detail::RunOnUiThread([&] {
      CWnd* owner = CWnd::FromHandle(hWnd);
      // Lives as long as `ask` runs, so the owner is let go once the answer is there.
      plat::ui::detail::ModalScope hold(owner ? owner->GetWidget() : nullptr, nullptr);
      result = ask();
    });
  };
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    // Another thread's box is answered where it is asked.
    if (!QApplication::instance() || !IsUiThread()) return a->AnswerMessageBox(r);
    modal([&] { return a->AnswerMessageBox(r); });
    return result;
  }
  // Without a QApplication no widget can be made. The text goes to stderr, so the unanswered
  // question leaves a trace, and the caller gets the cancel-like answer.
  if (!QApplication::instance() || plat::ui::Headless()) {
    std::fprintf(stderr, "message box without an answer: %s\n", r.text.GetString());
    return plat::ui::CancelAnswer(uType);
  }
  modal([&] { return plat::ui::ShowRealBox(r); });
  return result;
}

// The box has no owner window and takes the application's name as its caption. The help id is not
// used.
int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  CString caption(QCoreApplication::instance() ? plat::ui::detail::FromQ(QCoreApplication::applicationName())
                                               : CString());
  return MessageBox(nullptr, lpszText, caption, nType);
}

// Looks the text up by its string id and goes on as the overload above.
int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  return AfxMessageBox(text, nType, nIDHelp);
}
