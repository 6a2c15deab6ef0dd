// The speaker dialog, the friend message dialog and the pop-up as a person
// uses them: typed and clicked through real input, faces picked from the
// picker, messages checked at the main double on loopback against bytes
// built by hand, the sound recorded, the message file read back, the
// dialogs rendered and their pixels checked. The main window is an object
// without its window: the dialogs reach its queue, pop-up table and sending.
#include "game/lobby/FriendMessageDlgs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHistory.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "include/tavolex/MessageIds.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The main window object brings the web engine's library along, which frees
// some of its own objects through a base without a virtual destructor.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

using testing_support::PumpFor;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kOwnUin = 10001;
// 10002 is 0x2712, so it stands in the frames below as the bytes 0x12 0x27 0 0, low byte first.
constexpr uint32_t kFriendUin = 10002;
constexpr int kSmile = 28210;  // face 1

std::string Text(CWnd* parent, UINT id) {
  CString text;
  parent->GetDlgItemText(static_cast<int>(id), text);
  return std::string(text);
}

std::string EditText(CRichEditCtrl& edit) {
  CString text;
  edit.GetWindowText(text);
  return std::string(text);
}

// The open top-level kit windows of class T.
template <class T>
std::vector<T*> OpenWindows() {
  std::vector<T*> out;
  // The cast also accepts classes derived from T. Windows whose handle is already gone are left
  // out, so a dialog that has closed itself isn't reported.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wnd = dynamic_cast<T*>(plat::ui::detail::WndFromWidget(w)); wnd && wnd->GetSafeHwnd()) out.push_back(wnd);
  return out;
}

// Counts the pixels of the area, clipped to the image, whose red, green and blue differences from
// the colour add up to less than the tolerance. Against (0, 0, 255) with 120, the pixel (60, 59,
// 255) differs by 119 and counts; (60, 60, 255) doesn't.
int CountNear(const QImage& img, const QRect& area, QColor colour, int tolerance = 90) {
  int n = 0;
  for (int y = std::max(area.top(), 0); y <= area.bottom() && y < img.height(); ++y)
    for (int x = std::max(area.left(), 0); x <= area.right() && x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
               std::abs(c.blue() - colour.blue()) <
           tolerance;
    }
  return n;
}

// A shown control's rectangle in its dialog's client area.
QRect RectOf(CWnd* dlg, CWnd* control) {
  CRect r;
  control->GetWindowRect(&r);
  dlg->ScreenToClient(&r);
  return QRect(r.left, r.top, r.Width(), r.Height());
}

// An empty path means that no artefact is kept; the checks work on the image itself and don't need
// the file.
void Save(const QImage& img, const char* name) {
  const std::string path = testing_support::ArtefactPath("lobby", name);
  if (!path.empty()) img.save(QString::fromStdString(path));
}

// Every shown child lies inside the dialog's client area.
void ExpectControlsInside(CWnd* dlg) {
  // Child rectangles arrive in screen coordinates and are brought into the dialog's client area
  // first. Right and bottom are exclusive in a CRect, so a control that ends exactly at the client
  // edge is still inside.
  CRect client;
  dlg->GetClientRect(&client);
  for (CWnd* child : dlg->GetChildren()) {
    if (!child->IsWindowVisible()) continue;
    CRect r;
    child->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "control " << child->GetDlgCtrlID();
  }
}

// Sets up what the dialogs reach for: skin, globals, the main connection, the application's main
// window and the service hooks. The servers are started only by the tests that call Connect and,
// after it, EnterRoom. Message boxes are recorded in answers_, where a test reads their text and
// caption.
class FriendMessageDlgsTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    // The game side finds its face pictures from the working folder.
    cwd_ = std::filesystem::current_path();
    // The working folder belongs to the whole process, so TearDown puts the old one back.
    std::filesystem::current_path(plat::ProgramFolder());
    skin_.Load();
    global_ = std::make_unique<CHallGlobal>();
    connection_ = std::make_unique<CCharServerConnection>();
    app_.m_pMainWnd = &main_;
    // Fills the hooks in GetLobbyServices() through which the tests open the speaker dialog and
    // the pop-up.
    InstallMessageDlgServices();
  }
  void TearDown() override {
    // Dialogs go first, while the main window object and the connection they use still exist.
    for (auto* dlg : OpenWindows<CShortMessageDlg>()) dlg->DestroyWindow();
    // The room is deleted through the connection, and only if the connection still holds it;
    // EnterRoom may have stopped before handing it over.
    if (room_ && connection_->PeekRoomConnection() == room_) connection_->DeleteRoomConnection();
    // Connect gave the own player a uin, so this destructor saves the friend and enemy lists. It
    // has to run before LobbyScratch::TearDown.
    connection_.reset();
    if (double_) double_->Stop();
    if (roomServer_) roomServer_->Stop();
    app_.m_pMainWnd = nullptr;
    global_.reset();
    // The services are global; a default object drops the hooks so that they don't reach the next
    // test.
    GetLobbyServices() = LobbyServices();
    std::filesystem::current_path(cwd_);
    LobbyScratch::TearDown();
  }

  // The main double, signed in as the own player with friend 10002.
  void Connect(const char* ip) {
    // The account store is shared with the room double, so Connect must come before EnterRoom. The
    // ASSERT lines only leave this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Each test passes a loopback address of its own.
    accounts_ = std::make_shared<gameserver::AccountStore>();
    double_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(double_->Start(ip));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, ip));
    CRoomPlayer* own = connection_->GetOwnPlayer();
    // The own identity is written straight into the record. The history is filed under this uin,
    // and the nickname appears in its rows.
    own->m_info.uin = kOwnUin;
    std::strcpy(own->m_info.nickname, "小明");
    FriendRecord pal;
    pal.uin = kFriendUin;
    pal.name = "小红";
    // The pop-up and the recipient field take the friend's name from this record.
    connection_->AddFriendToGroup(kFriendUin, pal, kDefaultFriendGroup, 0);
  }

  // A room connection to the room double, with two desks of four.
  void EnterRoom(const char* ip) {
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(ip));
    record_.deskCount = 2;
    record_.chairsPerDesk = 4;
    // The room is given the address of record_, which is therefore a fixture member and outlives
    // it.
    room_ = new CHallRoomInfo(kOwnUin, &record_);
    ASSERT_TRUE(room_->Connect(ip, roomServer_->Port()));
    // A successful Connect only starts the connection; it is usable once IsConnected reports so.
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    // From here the connection holds the room, and room_ is just a pointer for looking into it.
    connection_->SetRoomConnection(room_);
  }

  // What the main window does with a friend's text: queued, filed, and one
  // pop-up per sender.
  void Receive(uint32_t sender, const std::string& text) {
    main_.AddPendingMessage(sender, text);
    main_.SaveMessageToFile(CString(text.c_str()), sender, FALSE);
    // A later text is queued and filed like the first, but the pop-up already shown keeps its
    // text. After "第一" and "第二" the queue holds both and the pop-up shows only "第一".
    if (main_.FindMessagePopup(sender)) return;
    CString shown;
    shown.Format(kFriendSaidFormat, connection_->GetFriendName(sender).c_str(), text.c_str());
    CFriendMessagePopupDlg* popup = GetLobbyServices().popFriendMessage(&main_, sender, std::string(shown));
    ASSERT_NE(popup, nullptr);
    // Entering the pop-up in the table is what lets FindMessagePopup stop a second one for this
    // sender.
    main_.AddMessagePopup(sender, popup);
  }

  // The text message frames the main double has received so far, as whole frames with their
  // header.
  std::vector<gameserver::Frame> Sent() { return double_->FramesOf(MSG_CS_TEXT_MESSAGE); }

  CHallSkin skin_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> double_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  RoomRecord record_;
  CHallRoomInfo* room_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
  CWinApp app_{"Ludora"};
  CLudoraDlg main_;
  std::filesystem::path cwd_;
};

}  // namespace

TEST(MultiLineListBox, CountsTheLinesOfARow) {
  // A null or empty row still counts as one line.
  EXPECT_EQ(CMultiLineListBox::CountLines(nullptr), 1);
  EXPECT_EQ(CMultiLineListBox::CountLines(""), 1);
  EXPECT_EQ(CMultiLineListBox::CountLines("a"), 1);
  EXPECT_EQ(CMultiLineListBox::CountLines("(2024,10:00:00)  a\r\nb"), 2);
  // The count is the line breaks plus one, so a break at the end opens a third, empty line.
  EXPECT_EQ(CMultiLineListBox::CountLines("a\r\nb\r\n"), 3);
}

TEST_F(FriendMessageDlgsTest, TheSpeakerSendsTextAndFacesToAllPlayersOnEnter) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.21"));
  const auto& open = GetLobbyServices().openChatMessageDlg;
  ASSERT_TRUE(open);
  open(kAllPlayersName, TRUE);
  const auto speakers = OpenWindows<CChatMessageDlg>();
  ASSERT_EQ(speakers.size(), 1u);
  CChatMessageDlg* dlg = speakers[0];
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  // Sending ends the dialog, after which dlg must not be used. The handle is kept because IsWindow
  // can still be asked about it.
  const HWND window = dlg->GetSafeHwnd();
  CString title;
  dlg->GetWindowText(title);
  EXPECT_EQ(std::string(title), kAllPlayersName);
  EXPECT_EQ(Text(dlg, IDC_MSG_RECIPIENT), kAllPlayersName);
  // Recipient 0 stands for all players and goes out as four zero bytes.
  EXPECT_EQ(dlg->GetRecipientId(), 0u);
  EXPECT_EQ(dlg->MessageEdit().GetLimitText(), kSpeakerTextLimit);
  EXPECT_FALSE(dlg->Button(IDC_MSG_REPLY)->IsWindowVisible());
  EXPECT_FALSE(dlg->Button(IDC_MSG_RECORD)->IsWindowVisible());
  EXPECT_TRUE(dlg->Button(IDC_SPEAKER_SEND)->IsWindowEnabled());
  // Collapsed: the window ends at the divider.
  CRect window0;
  dlg->GetWindowRect(&window0);
  EXPECT_EQ(window0.Width(), kMessageDlgWidth);
  EXPECT_EQ(window0.Height(), 268);

  // An empty message is refused.
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_SPEAKER_SEND), "");
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kEmptyMessageText);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].caption), kEmptyMessageCaption);
  // A refusal leaves the dialog open.
  EXPECT_TRUE(::IsWindow(window));

  // "hi", then a face from the picker.
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_MSG_TEXT)), "");
  ASSERT_EQ(plat::ui::UserKey(dlg, "hi"), "");
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MSG_FACE), "");
  CSelectEmoteDlg& picker = dlg->FacePicker();
  ASSERT_TRUE(picker.IsWindowVisible());
  ASSERT_GT(picker.GetFaceCount(), 1);
  // Its lower right corner at the Face button's upper left corner.
  CRect pick, face;
  picker.GetWindowRect(&pick);
  dlg->Button(IDC_MSG_FACE)->GetWindowRect(&face);
  // (within the picker's own border)
  EXPECT_LE(std::abs(pick.right - face.left), 2);
  EXPECT_LE(std::abs(pick.bottom - face.top), 2);
  // Cells count from 0, and cell 1 holds face 28210. The click needs the cell's centre in the
  // picker's own coordinates.
  const CRect cell = picker.FaceRect(1);
  EXPECT_EQ(plat::ui::UserClick(&picker, cell.CenterPoint().x, cell.CenterPoint().y), "");
  ASSERT_EQ(dlg->MessageEdit().m_faces.size(), 1u);
  // The key is the face's character position: "hi" takes 0 and 1, so the face stands at 2.
  EXPECT_EQ(dlg->MessageEdit().m_faces.begin()->first, 2u);
  EXPECT_EQ(dlg->MessageEdit().m_faces.begin()->second, kSmile);
  // The focus goes back into the message box for the next key.
  ASSERT_TRUE(WaitFor([&] {
    QWidget* focus = dlg->GetWidget()->focusWidget();
    QWidget* edit = dlg->MessageEdit().GetWidget();
    // The focus may rest on a widget inside the edit, so an inner widget counts too.
    return focus && (focus == edit || edit->isAncestorOf(focus));
  }));


  // Children that aren't shown are skipped, so this holds for the collapsed window as well.
  ExpectControlsInside(dlg);
  const QImage img = plat::ui::RenderToImage(dlg);
  Save(img, "speaker_dialog.png");
  EXPECT_EQ(img.width(), kMessageDlgWidth);
  EXPECT_EQ(img.height(), 268);
  EXPECT_GT(CountNear(img, QRect(8, 4, 80, 16), QColor(255, 255, 255)), 15) << "the title";
  for (UINT id : {IDC_SPEAKER_SEND, IDC_MSG_FACE, IDC_SPEAKER_CANCEL}) {
    const QRect button = RectOf(dlg, dlg->Button(id));
    EXPECT_GT(CountNear(img, button, QColor(255, 255, 255)), 10) << "the caption of button " << id;
    // Blue in quantity shows that the skin's button picture was drawn, not just the white caption.
    // The tighter tolerance keeps other shades out.
    EXPECT_GT(CountNear(img, button, QColor(60, 120, 190), 60), 100) << "the face of button " << id;
  }
  const QRect text = RectOf(dlg, &dlg->MessageEdit());
  // Looks at the first 50 by 24 pixels of the message box, where the text begins, and counts the
  // dark ones. The limit is a floor, so small differences in font drawing don't matter.
  int dark = 0;
  for (int y = text.top(); y < text.top() + 24; ++y)
    for (int x = text.left(); x < text.left() + 50; ++x) dark += img.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 8) << "the typed text";

  // Enter sends to all players and ends the dialog.
  ASSERT_EQ(plat::ui::UserKey(dlg, "{Return}"), "");
  ASSERT_TRUE(WaitFor([&] { return Sent().size() == 1; }));
  // The face at position 2 is written out as its code between //fs and //fd, after the two typed
  // letters.
  const std::string body = "hi//fs28210//fd";
  // Two bytes of total length, two of message id, four of recipient, low byte first, then the text
  // without a terminator. The length covers the header: 8 + 15 = 23 = 0x17.
  Bytes expected = {0x17, 0, 0x16, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(Sent()[0].bytes, expected);
  EXPECT_FALSE(::IsWindow(window));
}

TEST_F(FriendMessageDlgsTest, AFriendsTextsPopUpOnceAndAreAnsweredFromTheFriendDialog) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.22"));
  // Stands before the first Receive so that every sound up to the end of the test is recorded;
  // exactly one is expected in all.
  plat::media::RecordingSounds sounds;
  Receive(kFriendUin, "第一");
  Receive(kFriendUin, "第二");
  const auto popups = OpenWindows<CFriendMessagePopupDlg>();
  ASSERT_EQ(popups.size(), 1u);
  CFriendMessagePopupDlg* popup = popups[0];
  EXPECT_EQ(popup->GetSender(), kFriendUin);
  EXPECT_EQ(Text(popup, IDC_POPUP_LINK), "小红说:\r\n\t第一");
  ASSERT_TRUE(WaitFor([&] {
    // The pop-up slides into place. The render and the click on its link wait until it rests, or
    // they would work on a moving window.
    CRect r;
    popup->GetWindowRect(&r);
    return r.TopLeft() == popup->GetRestPoint();
  }));
  const QImage pop = plat::ui::RenderToImage(popup);
  Save(pop, "friend_message_popup.png");
  EXPECT_GT(CountNear(pop, QRect(0, 0, pop.width(), pop.height()), QColor(0, 0, 255), 120), 20) << "the link text";

  // The link opens the friend dialog in read mode with both texts.
  EXPECT_EQ(plat::ui::UserClickItem(popup, IDC_POPUP_LINK), "");
  const auto dialogs = OpenWindows<CSendFriendMessageDlg>();
  ASSERT_EQ(dialogs.size(), 1u);
  CSendFriendMessageDlg* dlg = dialogs[0];
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  const HWND window = dlg->GetSafeHwnd();
  EXPECT_EQ(dlg->GetRecipientId(), kFriendUin);
  EXPECT_EQ(Text(dlg, IDC_MSG_RECIPIENT), "小红");
  // The queued texts come in order of arrival, each closed by a line break.
  EXPECT_EQ(EditText(dlg->MessageEdit()), "第一\r\n第二\r\n");
  // Taking the texts also removes them, so a second take finds nothing.
  EXPECT_EQ(std::string(main_.TakePendingMessages(kFriendUin)), "") << "the queue is emptied";
  EXPECT_EQ(dlg->MessageEdit().GetLimitText(), kFriendTextLimit);
  // Send stays disabled while reading; Reply below enables it.
  EXPECT_FALSE(dlg->Button(IDC_FRIEND_SEND)->IsWindowEnabled());
  EXPECT_TRUE(dlg->Button(IDC_MSG_REPLY)->IsWindowVisible());
  EXPECT_TRUE(dlg->Button(IDC_MSG_RECORD)->IsWindowVisible());
  // The friend dialog has no Face button at all: there is no window behind it, rather than a
  // hidden one.
  EXPECT_EQ(dlg->Button(IDC_MSG_FACE)->GetSafeHwnd(), nullptr);
  // Read only: typing changes nothing.
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_MSG_TEXT)), "");
  ASSERT_EQ(plat::ui::UserKey(dlg, "zz"), "");
  EXPECT_EQ(EditText(dlg->MessageEdit()), "第一\r\n第二\r\n");
  // The pop-up slides back, goes and leaves the main window's table.
  ASSERT_TRUE(WaitFor([&] { return main_.FindMessagePopup(kFriendUin) == nullptr; }));
  // The pop-up has destroyed itself, so popup must not be used from here on.
  EXPECT_TRUE(OpenWindows<CFriendMessagePopupDlg>().empty());

  // Reply empties the box and enables Send.
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MSG_REPLY), "");
  EXPECT_EQ(EditText(dlg->MessageEdit()), "");
  EXPECT_TRUE(dlg->Button(IDC_FRIEND_SEND)->IsWindowEnabled());
  EXPECT_FALSE(dlg->Button(IDC_MSG_REPLY)->IsWindowVisible());
  EXPECT_TRUE(dlg->IsComposing());
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_MSG_TEXT)), "");
  ASSERT_EQ(plat::ui::UserKey(dlg, "ok"), "");
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_FRIEND_SEND), "");
  ASSERT_TRUE(WaitFor([&] { return Sent().size() == 1; }));
  // The same layout as the speaker's frame, with the friend's uin as recipient: 8 header bytes and
  // "ok" make 10.
  EXPECT_EQ(Sent()[0].bytes, (Bytes{10, 0, 0x16, 0, 0x12, 0x27, 0, 0, 'o', 'k'}));
  EXPECT_FALSE(::IsWindow(window));
  const auto played = sounds.Requests();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_NE(played[0].sound.find("30567.wav"), std::string::npos) << played[0].sound;
  EXPECT_NE(played[0].flags & SND_ASYNC, 0u);
  // The file lists the answer first, then the two texts.
  const std::vector<MessageHistoryRecord> records = ReadMessageHistory(kOwnUin, kFriendUin);
  // The test files only the two received texts; the third record comes from the send itself, under
  // the own uin.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "ok");
  EXPECT_EQ(records[0].senderId, kOwnUin);
  EXPECT_EQ(records[1].text, "第二");
  EXPECT_EQ(records[2].text, "第一");
}

TEST_F(FriendMessageDlgsTest, RecordShowsTheHistoryNewestFirstAndADoubleClickedLineIsAppended) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.23"));
  // Filed without a pop-up, which would lie over the dialog.
  main_.SaveMessageToFile("早上好", kFriendUin, FALSE);
  // Sends and files in one call, so this becomes the newer of the two rows.
  main_.SendTextMessage("晚上好", kFriendUin);
  // Leaves no text waiting, so the message box opens empty, as the check after the first
  // double-click expects.
  main_.TakePendingMessages(kFriendUin);
  CSendFriendMessageDlg* dlg = OpenFriendMessageDlg(kFriendUin);
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
  CRect collapsed;
  dlg->GetWindowRect(&collapsed);
  EXPECT_EQ(collapsed.Height(), 268);
  // The history list can't be used while the window is collapsed.
  EXPECT_FALSE(dlg->HistoryList().IsWindowEnabled());
  const QImage shut = plat::ui::RenderToImage(dlg);
  Save(shut, "friend_message_collapsed.png");
  EXPECT_EQ(shut.height(), 268);

  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MSG_RECORD), "");
  EXPECT_TRUE(dlg->IsExpanded());
  CRect expanded;
  dlg->GetWindowRect(&expanded);
  EXPECT_EQ(expanded.Height(), kMessageDlgHeight);
  CMultiLineListBox& list = dlg->HistoryList();
  ASSERT_EQ(list.GetCount(), 2);
  CString newest, older;
  list.GetText(0, newest);
  list.GetText(1, older);
  // A row is a heading that ends in the sender's name, a line break and the text. Only that part
  // is searched for, since the heading holds more than the name.
  EXPECT_NE(std::string(newest).find("小明\r\n晚上好"), std::string::npos) << std::string(newest);
  EXPECT_NE(std::string(older).find("小红\r\n早上好"), std::string::npos) << std::string(older);
  // Two lines each: the rows are twice as high as one line.
  EXPECT_GT(list.GetItemHeight(0), 2 * 10);
  // Checked again because the window has grown and its history part is now in view.
  ExpectControlsInside(dlg);
  const QImage open = plat::ui::RenderToImage(dlg);
  Save(open, "friend_message_expanded.png");
  EXPECT_EQ(open.height(), kMessageDlgHeight);
  const QRect rows = RectOf(dlg, &list);
  // The area is 38 pixels high and starts at the top of the list, so it takes in both lines of the
  // first row.
  int dark = 0;
  for (int y = rows.top() + 2; y < rows.top() + 40; ++y)
    for (int x = rows.left() + 2; x < rows.left() + 120; ++x) dark += open.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 30) << "the first row's two lines";

  // A double-click while reading adds nothing; while composing it appends.
  CRect first;
  // The rectangle is relative to the list, as the clicks below need. It is read after expanding
  // and serves both double-clicks.
  list.GetItemRect(0, &first);

  EXPECT_EQ(plat::ui::UserClick(&list, first.left + 20, first.top + 5, false, true), "");
  EXPECT_EQ(EditText(dlg->MessageEdit()), "");
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MSG_REPLY), "");
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_MSG_TEXT)), "");
  ASSERT_EQ(plat::ui::UserKey(dlg, "re:"), "");
  EXPECT_EQ(plat::ui::UserClick(&list, first.left + 20, first.top + 5, false, true), "");
  // The whole row is appended, heading included, with a line break after it; the typed "re:" stays
  // in front.
  EXPECT_EQ(EditText(dlg->MessageEdit()), "re:" + std::string(newest) + "\r\n");

  // Record again collapses to the divider.
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MSG_RECORD), "");
  EXPECT_FALSE(dlg->IsExpanded());
  CRect again;
  dlg->GetWindowRect(&again);
  EXPECT_EQ(again.Height(), 268);
  CRect divider;
  dlg->GetDlgItem(static_cast<int>(IDC_MSG_DIVIDER))->GetWindowRect(&divider);
  // The collapsed height isn't arbitrary: the window's lower edge falls exactly on the divider's.
  EXPECT_EQ(divider.bottom, again.bottom);
  dlg->DestroyWindow();
}

TEST_F(FriendMessageDlgsTest, NoFriendMessageGoesToAPlayerOfOnesOwnRunningGame) {
  ASSERT_NO_FATAL_FAILURE(Connect("127.0.197.24"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom("127.0.197.25"));
  // The friend sits at the own desk, whose game runs.
  Bytes wire(kUserInfoWireSize, 0);
  // The uin fills the first four bytes, low byte first: 0x12, 0x27, 0, 0.
  for (int i = 0; i < 4; ++i) wire[i] = static_cast<uint8_t>(kFriendUin >> (8 * i));
  // The name starts at byte 16. The buffer is zero beyond it, which ends the string.
  std::memcpy(wire.data() + 16, "pal", 3);
  room_->m_players[kFriendUin] = std::make_unique<CRoomPlayer>(wire.data(), nullptr, room_);
  CHallDeskInfo* desk = room_->GetDesk(0);
  ASSERT_NE(desk, nullptr);
  // The refusal needs all of this: both players at the same desk, and that desk playing. The links
  // are set by hand, without the room server.
  room_->GetOwnPlayer()->m_pDesk = desk;
  room_->m_players[kFriendUin]->m_pDesk = desk;
  desk->m_playing = 1;

  CSendFriendMessageDlg* dlg = OpenFriendMessageDlg(kFriendUin);
  ASSERT_NE(dlg, nullptr);
  const HWND window = dlg->GetSafeHwnd();
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MSG_REPLY), "");
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_MSG_TEXT)), "");
  // Empty first: refused with its own text.
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_FRIEND_SEND), "");
  // Emptiness is tested before the game rule: although the game already runs, the empty message
  // gets its own text.
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kFriendEmptyMessageText);
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(IDC_MSG_TEXT)), "");
  ASSERT_EQ(plat::ui::UserKey(dlg, "gg"), "");
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_FRIEND_SEND), "");
  ASSERT_EQ(answers_.MessageBoxes().size(), 2u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[1].text), kNoChatInGameText);
  // Gives a frame sent by mistake time to arrive; without the wait the empty list would prove
  // nothing.
  PumpFor(200);
  EXPECT_TRUE(Sent().empty());
  // The dialog stays open and keeps "gg", so the next click sends it without typing again.
  EXPECT_TRUE(::IsWindow(window));

  // At another desk, or with no game running at the own desk, it goes, in a
  // room too.
  room_->m_players[kFriendUin]->m_pDesk = room_->GetDesk(1);
  EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_FRIEND_SEND), "");
  ASSERT_TRUE(WaitFor([&] { return Sent().size() == 1; }));
  // Only the friend's desk has changed; the own desk still plays. The refusal thus depends on
  // sharing the desk, not on the game alone.
  EXPECT_EQ(Sent()[0].bytes, (Bytes{10, 0, 0x16, 0, 0x12, 0x27, 0, 0, 'g', 'g'}));
  EXPECT_FALSE(::IsWindow(window));
  // The desk links were set by hand, so they are cleared by hand before TearDown deletes the room
  // with its desks and players.
  room_->GetOwnPlayer()->m_pDesk = nullptr;
  room_->m_players[kFriendUin]->m_pDesk = nullptr;
}
