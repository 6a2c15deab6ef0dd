// The media-server choice: its server tree, the status table, and whole runs
// against scripted media servers on loopback, driven through the window kit.
#include "client/dialogs/DetectServerDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/udpresponder/UdpResponder.h"

namespace {

using testing_support::UdpResponder;
using testing_support::WaitFor;

TEST(DetectServerStatus, TextByAverageAnswerTime) {
  struct Case {
    DWORD answers;
    DWORD average;
    const char* status;
  };
  const Case cases[] = {
      {0, 0, "极其差"},  {0, 50, "极其差"}, {5, 0, "很好"},   {5, 100, "很好"}, {5, 101, "好"},
      {5, 300, "好"},     {5, 301, "一般"},  {5, 600, "一般"}, {5, 601, "差"},   {5, 800, "差"},
      {5, 801, "很差"},   {5, 60000, "很差"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CDetectServerDlg::StatusText(c.answers, c.average), c.status) << c.answers << " " << c.average;
  }
}

TEST(DetectServerStatus, AverageIsTheTimeToTheLastAnswerPerAnswer) {
  ProbeResult silent;
  silent.startTick = 1000;
  silent.lastAnswerTick = 0;
  EXPECT_EQ(CDetectServerDlg::AverageAnswerTime(silent), 0u);
  ProbeResult three;
  three.startTick = 1000;
  three.lastAnswerTick = 1900;
  three.answers = 3;
  EXPECT_EQ(CDetectServerDlg::AverageAnswerTime(three), 300u);
  ProbeResult wrapped;  // the tick wrapped during the probe
  wrapped.startTick = 0xFFFFFF00u;
  wrapped.lastAnswerTick = 0x100;
  wrapped.answers = 2;
  EXPECT_EQ(CDetectServerDlg::AverageAnswerTime(wrapped), 0x100u);
}

class DetectServerDlgTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
  }

  // A media server that echoes every probe after `delayMs`, or never.
  static void Script(UdpResponder& server, int delayMs, bool answers = true) {
    server.SetHandler([delayMs, answers](const testing_support::ReceivedDatagram& d) {
      if (!answers) return std::vector<std::string>{};
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      return std::vector<std::string>{d.data};
    });
  }
  static MediaServerItem Entry(const UdpResponder& server, BYTE flag) {
    MediaServerItem item;
    item.address = ntohl(server.Address());
    item.flag = flag;
    item.port = server.Port();
    return item;
  }
  static std::vector<std::string> Texts(CDialog* d) {
    auto* tree = static_cast<CTreeCtrl*>(d->GetDlgItem(IDC_DETECT_SERVER_TREE));
    std::vector<std::string> texts;
    for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item)) {
      texts.push_back(std::string(tree->GetItemText(item)));
    }
    return texts;
  }
  // Splits "<network><n>服务器(状态:<status>)-毫秒<ms>" of the server whose
  // address ends in `last`.
  static bool ParseResult(const std::string& text, const std::string& network, const std::string& last,
                          std::string* status, int* ms) {
    const std::string head = network + last + "服务器(状态:";
    const std::string middle = ")-毫秒";
    if (text.compare(0, head.size(), head) != 0) return false;
    const size_t end = text.find(middle, head.size());
    if (end == std::string::npos) return false;
    *status = text.substr(head.size(), end - head.size());
    const std::string digits = text.substr(end + middle.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    *ms = std::stoi(digits);
    return true;
  }
};

TEST_F(DetectServerDlgTest, TreeItemsNameTheNetworkAndTheAddressEnd) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
  CPlaceListCtrl tree;
  ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 1));
  EXPECT_TRUE(tree.InitList());
  EXPECT_EQ(tree.GetItemHeight(), 20);
  EXPECT_EQ(tree.GetBkColor(), CIMImageLink::m_ColorResource.m_crColor[1]);
  EXPECT_EQ(tree.GetLineColor(), CIMImageLink::m_ColorResource.m_crColor[0]);
  EXPECT_EQ(tree.GetTextColor(), RGB(0, 0, 0));

  MediaServerItem netcom{0, 0x0A010217, 1, 4000};  // 10.1.2.23
  MediaServerItem telecom{0, 0x0A010217, 0, 4000};
  HTREEITEM a = tree.AddServerItem(&netcom);
  HTREEITEM b = tree.AddServerItem(&telecom);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(tree.GetItemText(a)), "网通23服务器(测试中......)");
  EXPECT_EQ(std::string(tree.GetItemText(b)), "电信23服务器(测试中......)");
  EXPECT_EQ(tree.GetItemData(a), reinterpret_cast<DWORD_PTR>(&netcom));
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  int image = -1, selected = -1;
  tree.GetItemImage(a, image, selected);
  EXPECT_EQ(image, 0);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(tree.AddServerItem(nullptr), nullptr);
  EXPECT_EQ(tree.GetCount(), 2u);
}

TEST_F(DetectServerDlgTest, ProbedServersShowTheirStateAndTheChoiceComesBack) {
  UdpResponder quick, slow, silent;
  Script(quick, 0);
  Script(slow, 350);
  Script(silent, 0, false);
  ASSERT_TRUE(quick.Start("127.0.0.61"));
  ASSERT_TRUE(slow.Start("127.0.0.62"));
  ASSERT_TRUE(silent.Start("127.0.0.63"));
  const std::vector<MediaServerItem> servers = {Entry(quick, 0), Entry(slow, 1), Entry(silent, 2)};

  MainRoomOpeners openers;
  CDetectServerDlg::InstallOpener(openers);
  ASSERT_TRUE(openers.detectServer);

  std::vector<std::string> probing, probed;
  std::string selectedAtStart;
  bool resultArrived = false;
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([&](CDialog* d) {
    auto* tree = static_cast<CTreeCtrl*>(d->GetDlgItem(IDC_DETECT_SERVER_TREE));
    probing = Texts(d);
    if (HTREEITEM sel = tree->GetSelectedItem()) selectedAtStart = std::string(tree->GetItemText(sel));
    auto* dlg = dynamic_cast<CDetectServerDlg*>(d);
    resultArrived = dlg && WaitFor([&] { return dlg->ResultsHandled() == 1; }, 15000);
    probed = Texts(d);

    const std::string png = testing_support::ArtefactPath("talvo", "detect_server.png");
    ASSERT_TRUE(plat::ui::RenderToPng(d, png.c_str()));
    const QImage shot(QString::fromStdString(png));
    auto* view = qobject_cast<QTreeWidget*>(tree->GetWidget());
    ASSERT_NE(view, nullptr);
    const QWidget* top = d->GetWidget();
    ASSERT_EQ(shot.size(), top->size());
    // Text pixels: those far from the row's own background (white letters on
    // the selected row, dark ones on the others).
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
      const QRect row = view->visualItemRect(view->topLevelItem(i));
      const QColor back = shot.pixelColor(view->viewport()->mapTo(top, QPoint(row.right() - 2, row.center().y())));
      int text = 0;
      for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
          const QPoint at = view->viewport()->mapTo(top, QPoint(x, y));
          if (shot.rect().contains(at) && std::abs(shot.pixelColor(at).lightness() - back.lightness()) > 100) ++text;
        }
      }
      EXPECT_GT(text, 20) << "row " << i;
    }
    EXPECT_EQ("", plat::ui::UserClickItem(d, IDOK));
  });
  std::string address;
  WORD port = 0;
  EXPECT_EQ(IDOK, openers.detectServer(9, "127.0.0.62", servers, nullptr, &address, &port));

  EXPECT_EQ(probing, (std::vector<std::string>{"电信61服务器(测试中......)", "网通62服务器(测试中......)",
                                               "网通63服务器(测试中......)"}));
  EXPECT_EQ(selectedAtStart, "网通62服务器(测试中......)");
  ASSERT_TRUE(resultArrived);
  ASSERT_EQ(probed.size(), 3u);
  std::string status;
  int quickMs = -1, slowMs = -1;
  ASSERT_TRUE(ParseResult(probed[0], "电信", "61", &status, &quickMs)) << probed[0];
  EXPECT_EQ(status, CDetectServerDlg::StatusText(1, static_cast<DWORD>(quickMs)));
  ASSERT_TRUE(ParseResult(probed[1], "网通", "62", &status, &slowMs)) << probed[1];
  EXPECT_EQ(status, CDetectServerDlg::StatusText(1, static_cast<DWORD>(slowMs)));
  EXPECT_GE(slowMs, 300);
  EXPECT_LT(quickMs, slowMs);
  EXPECT_EQ(probed[2], "网通63服务器(状态:极其差)-毫秒0");

  EXPECT_EQ(address, "127.0.0.62");
  EXPECT_EQ(port, slow.Port());
}

TEST_F(DetectServerDlgTest, WithNothingChosenTheDialogChoosesNothing) {
  UdpResponder server;
  Script(server, 0);
  ASSERT_TRUE(server.Start("127.0.0.64"));
  // The current server is not among the room's: nothing starts selected, and
  // the person cancels. With no server listed at all there is nothing a
  // person can choose, and OK ends the dialog as a cancel. (A tree that gets
  // the focus selects its first line, so with servers listed OK always has
  // one.)
  struct Case {
    std::vector<MediaServerItem> servers;
    int button;
  } cases[] = {{{Entry(server, 0)}, IDCANCEL}, {{}, IDOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    CDetectServerDlg dlg(9, "10.9.9.9", c.servers);
    HTREEITEM selected = reinterpret_cast<HTREEITEM>(1);
    plat::ui::RecordingAnswerer answers;
    answers.QueueDialog([&](CDialog* d) {
      selected = static_cast<CTreeCtrl*>(d->GetDlgItem(IDC_DETECT_SERVER_TREE))->GetSelectedItem();
      EXPECT_EQ("", plat::ui::UserClickItem(d, c.button));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(selected, nullptr);
    EXPECT_EQ(std::string(dlg.FormatIpAddress()), "");
    EXPECT_EQ(dlg.ChosenEntry().address, 0u);
  }
}

TEST_F(DetectServerDlgTest, ClosingWhileServersAreSlowReturnsAtOnceAndTakesNoResult) {
  // The servers hold every answer until the dialog has returned, with no time
  // limit: a close that waited for an answer would never return. The probe's
  // own waits are bounded, so one that waited for the probe to run its course
  // returns, and the counts below catch it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto holding = std::make_shared<std::atomic<int>>(0);
  UdpResponder a, b, c;
  for (UdpResponder* s : {&a, &b, &c}) {
    s->SetHandler([released, holding](const testing_support::ReceivedDatagram& d) {
      ++*holding;
      released.wait();
      --*holding;
      return std::vector<std::string>{d.data};
    });
  }
  ASSERT_TRUE(a.Start("127.0.0.65"));
  ASSERT_TRUE(b.Start("127.0.0.66"));
  ASSERT_TRUE(c.Start("127.0.0.67"));
  CDetectServerDlg dlg(9, "127.0.0.65", {Entry(a, 0), Entry(b, 1), Entry(c, 0)});

  bool probing = false;
  size_t heardAtClose[3] = {};
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([&](CDialog* d) {
    probing = WaitFor([&] { return a.ReceivedCount() > 0 && b.ReceivedCount() > 0 && c.ReceivedCount() > 0; }, 5000);
    heardAtClose[0] = a.ReceivedCount();
    heardAtClose[1] = b.ReceivedCount();
    heardAtClose[2] = c.ReceivedCount();
    EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL));
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  release.set_value();
  EXPECT_TRUE(probing);
  EXPECT_EQ(dlg.ResultsHandled(), 0);

  // The probe has ended: no server hears from it again and nothing reaches
  // the closed dialog.
  ASSERT_TRUE(WaitFor([&] { return holding->load() == 0; }));
  testing_support::PumpFor(100);  // a probe that was on its way at the close
  const size_t heard = a.ReceivedCount() + b.ReceivedCount() + c.ReceivedCount();
  testing_support::PumpFor(600);
  EXPECT_EQ(a.ReceivedCount() + b.ReceivedCount() + c.ReceivedCount(), heard);
  EXPECT_EQ(dlg.ResultsHandled(), 0);
  // A close that waited for the probe to run its course would have let each
  // server hear probe after probe (one every answer wait); at most the one
  // already on its way when the window closed may follow.
  const UdpResponder* servers[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) EXPECT_LE(servers[i]->ReceivedCount(), heardAtClose[i] + 1) << "server " << i;
}

}  // namespace
