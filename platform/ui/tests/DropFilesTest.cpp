/*
 * Checks the path of a file drop from Qt's drag events to WM_DROPFILES and the list read with
 * DragQueryFile. Drop sends the enter and drop events to a widget, and DropWnd's handler copies
 * the paths and the point out while the list is alive. The tests then compare those copies and see
 * that the list is dead once the message is over. Whether a window takes files at all is switched
 * by DragAcceptFiles.
 */
#include "platform/ui/DropFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"

namespace {

class DropWnd : public CWnd {
 public:
  DropWnd() {
    // Runs inside the sendEvent call in Drop, so the members are filled by the time Drop returns.
    OnMessage(WM_DROPFILES, [this](WPARAM w, LPARAM) -> LRESULT {
      auto drop = reinterpret_cast<HDROP>(w);
      last = drop;
      ++messages;
      files.clear();
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        // Without a buffer the answer is the length without its NUL, so the buffer gets one more
        // byte and is cut back to len afterwards.
        const UINT len = DragQueryFile(drop, i, nullptr, 0);
        std::string buf(len + 1, '\0');
        EXPECT_EQ(len, DragQueryFile(drop, i, buf.data(), len + 1));
        buf.resize(len);
        files.push_back(buf);
      }
      inClient = DragQueryPoint(drop, &pt);
      // A short buffer gets what fits and a NUL.
      char small[4] = {'x', 'x', 'x', 'x'};
      if (n > 0) {
        EXPECT_EQ(3u, DragQueryFile(drop, 0, small, 4));
        EXPECT_EQ('\0', small[3]);
      }
      EXPECT_EQ(0u, DragQueryFile(drop, n, small, 4)) << "past the last file";
      if (finish) DragFinish(drop);
      return 0;
    });
  }
  // Kept after the message only to ask whether the list is still alive; it must not be read as a
  // valid list.
  HDROP last = nullptr;
  int messages = 0;
  std::vector<std::string> files;
  POINT pt{-1, -1};
  BOOL inClient = FALSE;
  bool finish = true;
};

// Drives the widget as the desktop's drag and drop does.
bool Drop(QWidget* w, const QList<QUrl>& urls, QPoint at) {
  QMimeData mime;
  mime.setUrls(urls);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  // A refused enter ends the drag here, so a window that does not accept files never sees the drop
  // event.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  return drop.isAccepted();
}

TEST(DropFilesTest, DroppedFilesArriveInOrderAsGbkPaths) {
  DropWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "drop", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
  QWidget* qw = w.GetWidget();
  const QList<QUrl> two = {QUrl::fromLocalFile(QStringLiteral("/tmp/传输/文件.txt")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/b.bin"))};
  EXPECT_FALSE(Drop(qw, two, QPoint(10, 20))) << "not accepting files yet";
  EXPECT_EQ(0, w.messages);

  DragAcceptFiles(w.m_hWnd, TRUE);
  ASSERT_TRUE(Drop(qw, two, QPoint(10, 20)));
  ASSERT_EQ(1, w.messages);
  // The Qt side holds Unicode while the window gets GBK: each of the four Chinese characters
  // becomes two bytes, and ASCII stays as it is.
  const std::vector<std::string> want = {"/tmp/\xB4\xAB\xCA\xE4/\xCE\xC4\xBC\xFE.txt", "/tmp/b.bin"};
  EXPECT_EQ(want, w.files);
  EXPECT_EQ(10, w.pt.x);
  EXPECT_EQ(20, w.pt.y);
  EXPECT_TRUE(w.inClient);
  EXPECT_FALSE(plat::ui::IsLiveDrop(w.last));
  EXPECT_EQ(0u, DragQueryFile(w.last, 0xFFFFFFFF, nullptr, 0)) << "a finished list is refused";

  // A handler that does not finish the list does not leak it.
  w.finish = false;
  ASSERT_TRUE(Drop(qw, {QUrl::fromLocalFile(QStringLiteral("/tmp/one"))}, QPoint(5, 5)));
  EXPECT_EQ(2, w.messages);
  EXPECT_EQ(std::vector<std::string>{"/tmp/one"}, w.files);
  EXPECT_FALSE(plat::ui::IsLiveDrop(w.last));

  // Addresses that are not files are not offered to the window.
  EXPECT_FALSE(Drop(qw, {QUrl(QStringLiteral("http://127.0.0.1/x"))}, QPoint(5, 5)));
  // The count still stands at 2, which shows that the refusal came before a message was sent.
  EXPECT_EQ(2, w.messages);

  // Dropped on an edit inside the window, the files still go to the window,
  // with the point in the window's coordinates.
  CEdit path;
  ASSERT_TRUE(path.Create(nullptr, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(50, 40, 150, 60), &w, 3));
  w.finish = true;
  ASSERT_TRUE(Drop(path.GetWidget(), {QUrl::fromLocalFile(QStringLiteral("/tmp/in-edit.bin"))}, QPoint(4, 5)));
  EXPECT_EQ(3, w.messages);
  EXPECT_EQ(std::vector<std::string>{"/tmp/in-edit.bin"}, w.files);
  // The edit's corner is at (50, 40) in the window, so the point (4, 5) inside it becomes (54,
  // 45).
  EXPECT_EQ(54, w.pt.x);
  EXPECT_EQ(45, w.pt.y);
  CString text;
  path.GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty()) << "the edit did not take the drop as text";

  DragAcceptFiles(w.m_hWnd, FALSE);
  EXPECT_FALSE(Drop(qw, two, QPoint(10, 20)));
  EXPECT_EQ(3, w.messages);
  w.DestroyWindow();
}

}  // namespace
