// The find-contact wizard end to end: the client signed in as 10001 to the IM
// server double opens it through the main window's find command, searches,
// pages through the answers and hands a user on, as the user would.
#include "client/dialogs/SearchWizardDlg.h"

#include "client/dialogs/ViewPersonDlg.h"
#include "client/dialogs/tests/SearchWorld.h"

namespace {

using namespace search_test;

// One address per test: ctest runs them side by side.
constexpr const char* kWalkServer = "127.0.55.1";
constexpr const char* kAgeServer = "127.0.55.2";
constexpr const char* kPagingServer = "127.0.55.3";
constexpr const char* kTimeoutServer = "127.0.55.4";
constexpr const char* kRefusalServer = "127.0.55.5";

// One wizard stays open for nearly the whole walk, so a step starts from the page, the criteria
// and the request counts the step before it left behind. Adding, moving or dropping a search
// shifts the indexes given to NextRequest further down.
TEST_F(SearchWizardTest, FindCommandSearchesShowsRowsAndHandsOnTheChosenUser) {
  StartWorld(kWalkServer);
  // As the checks below read them back, the Fields values are online or not, face, gender, age and
  // city, with the e-mail last where there is one. 10003 thus shows up with image 3, 男, 20 and 海淀,
  // while 10005 with its leading 0 is offline.
  AddSearchable(10003, "three", Fields(1, 3, 1, 20, "海淀"));
  AddSearchable(10004, "four", Fields(1, 4, 2, 30, "东城"));
  AddSearchable(10005, "five", Fields(0, 6, 1, 40, "西城", "five@example.com"));
  logName_ = "search-walk-requests.log";
  RunSignedIn([&] {
    CSearchWizardDlg* wizard = OpenWizard();
    // A failed ASSERT returns from the lambda only, which is enough here because nothing follows
    // RunSignedIn in the test body.
    ASSERT_NE(wizard, nullptr);
    CString caption;
    wizard->GetWindowText(caption);
    EXPECT_EQ(caption.str(), "查找");
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_MODE);
    EXPECT_EQ(Text(wizard, IDC_SEARCH_TITLE), "请选择要进行的查找方式");
    EXPECT_EQ(Text(wizard, IDC_SEARCH_NEXT), "下一步");
    EXPECT_EQ(Text(wizard, IDC_SEARCH_BRAND_TAB), std::string(GetBrandCaption()) + "查找");
    EXPECT_FALSE(Enabled(wizard, IDC_SEARCH_BACK));
    EXPECT_FALSE(Visible(wizard, IDC_SEARCH_TAB));
    EXPECT_EQ(Text(wizard, IDC_SEARCH_ONLINE), "未知");
    EXPECT_EQ(Text(wizard, IDC_SEARCH_ONLINE_LABEL), "在线人数:");
    EXPECT_TRUE(wizard->ModePage().IsWindowVisible());
    EXPECT_FALSE(wizard->ResultPage().IsWindowVisible());
    EXPECT_FALSE(Visible(&wizard->ModePage(), IDC_MODE_BOX));
    EXPECT_EQ(Text(&wizard->ModePage(), IDC_MODE_AGENT), std::string(GetBrandCaption()) + "代理查找");
    EXPECT_FALSE(Visible(&wizard->ModePage(), IDC_MODE_AGENT));
    // The pages fill the frame less two pixels on every side.
    CRect frame, page;
    wizard->GetDlgItem(IDC_SEARCH_FRAME)->GetWindowRect(&frame);
    wizard->ModePage().GetWindowRect(&page);
    EXPECT_EQ(page, CRect(frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2));
    // A second find command makes no second wizard.
    Click(g_pMainRoom, IDC_MAIN_FIND);
    EXPECT_EQ(WizardCount(), 1);
    // Escape, in a page or on the wizard, never closes it.
    Key(wizard->ModePage().GetDlgItem(IDC_MODE_ONLINE), "{Escape}");
    Key(wizard, "{Escape}");
    EXPECT_TRUE(::IsWindow(wizard->GetSafeHwnd()));

    // The criteria of each mode.
    ChooseMode(wizard, IDC_MODE_CUSTOM);
    for (UINT id : {IDC_MODE_BOX, IDC_MODE_NUMBER, IDC_MODE_NICKNAME, IDC_MODE_EMAIL})
      EXPECT_TRUE(Visible(&wizard->ModePage(), id)) << id;
    EXPECT_FALSE(Visible(&wizard->ModePage(), IDC_MODE_PROVINCE));
    Render(wizard, "search-mode.png");
    // Mode 1 with nothing typed stays.
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_MODE);
    EXPECT_TRUE(Boxed("请输入搜索条件", "错误"));
    // Requests are counted per kind, so this zero also fixes the index of the next user search:
    // the e-mail search below is number 0.
    EXPECT_TRUE(RequestsOf(imserver::kSearchUser).empty());

    // An e-mail alone searches with number 0; an offline user's row shows
    // the offline face.
    TypeInto(&wizard->ModePage(), IDC_MODE_EMAIL, "five@example.com");
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_RESULT);
    EXPECT_EQ(Text(wizard, IDC_SEARCH_TITLE), "  下面是您的查找结果  ");
    EXPECT_TRUE(Enabled(wizard, IDC_SEARCH_BACK));
    EXPECT_EQ(NextRequest(imserver::kSearchUser, 0), "number=0 nickname= email=five@example.com start=0");
    CSearchResultDlg& results = wizard->ResultPage();
    ASSERT_TRUE(WaitFor([&] { return results.List().GetItemCount() == 1; }));
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "第1页查询结果");
    EXPECT_EQ(results.List().GetItemText(0, 0).str(), "10005");
    // An online row shows its face number as the image, as 10003 does with 3 further down. The
    // offline picture lies 84 places later, so face 6 becomes image 90.
    EXPECT_EQ(results.List().GetItemImage(0), 6 + 84);
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_PREV));
    for (UINT id : {IDC_RESULT_NEXT, IDC_RESULT_DETAILS, IDC_RESULT_ALL}) EXPECT_TRUE(Enabled(&results, id)) << id;
    // The start value is the number of the last row held, and the next page is asked for from
    // there on.
    EXPECT_EQ(results.StartValue(), 10005u);

    // Nothing found: the first answer says so.
    Click(wizard, IDC_SEARCH_BACK);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_MODE);
    EXPECT_FALSE(Enabled(wizard, IDC_SEARCH_BACK));
    TypeInto(&wizard->ModePage(), IDC_MODE_EMAIL, "");
    // The trailing letter must not reach the server: 99999x goes out as number=99999. The request
    // has index 1 because the e-mail search was the first of this kind.
    TypeInto(&wizard->ModePage(), IDC_MODE_NUMBER, "99999x");
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(NextRequest(imserver::kSearchUser, 1), "number=99999 nickname= email= start=0");
    ASSERT_TRUE(WaitFor([&] { return Text(&results, IDC_RESULT_HEADER) == "没有找到满足条件的用户"; }));
    EXPECT_EQ(results.List().GetItemCount(), 0);
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_PREV));
    // Details and the all-pages button stay enabled on an empty result; of the page buttons
    // checked here only the previous one is off.
    EXPECT_TRUE(Enabled(&results, IDC_RESULT_DETAILS));
    EXPECT_TRUE(Enabled(&results, IDC_RESULT_ALL));

    // The advanced search: the online users of its criteria.
    Click(wizard, IDC_SEARCH_BACK);
    ChooseMode(wizard, IDC_MODE_ADVANCED);
    for (UINT id : {IDC_MODE_PROVINCE, IDC_MODE_CITY, IDC_MODE_GENDER, IDC_MODE_AGE, IDC_MODE_CAMERA, IDC_MODE_WEALTH})
      EXPECT_TRUE(Visible(&wizard->ModePage(), id)) << id;
    EXPECT_FALSE(Visible(&wizard->ModePage(), IDC_MODE_EMAIL));
    Click(wizard, IDC_SEARCH_NEXT);
    // The first request of its own kind, hence index 0 in spite of the two user searches before
    // it. Untouched criteria go out as empty texts and zeros, and age=0-0 sets no limit: rows aged
    // 20 and 30 both come back.
    EXPECT_EQ(NextRequest(imserver::kSearchCustom, 0), "province= city= gender=0 age=0-0 camera=0 wealth=0 start=0");
    ASSERT_TRUE(WaitFor([&] { return results.List().GetItemCount() == 2; }));
    EXPECT_EQ(Column(results.List(), 0), (std::vector<std::string>{"10003", "10004"}));
    EXPECT_EQ(Column(results.List(), 1), (std::vector<std::string>{"three", "four"}));
    EXPECT_EQ(Column(results.List(), 2), (std::vector<std::string>{"有", "有"}));
    EXPECT_EQ(Column(results.List(), 3), (std::vector<std::string>{"无", "无"}));
    EXPECT_EQ(Column(results.List(), 4), (std::vector<std::string>{"男", "女"}));
    EXPECT_EQ(Column(results.List(), 5), (std::vector<std::string>{"20", "30"}));
    EXPECT_EQ(Column(results.List(), 8), (std::vector<std::string>{"2500", "2500"}));
    EXPECT_EQ(results.List().GetItemImage(0), 3);
    CString heading;
    HDITEM item;
    char buffer[64] = {};
    // The mask tells the header control which members to fill. The text is copied into the
    // caller's buffer, at most cchTextMax characters with the NUL, and the width arrives in cxy.
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    ASSERT_TRUE(results.List().GetHeaderCtrl()->GetItem(0, &item));
    EXPECT_EQ(std::string(buffer), std::string(GetBrandCaption()) + "号码");
    EXPECT_EQ(item.cxy, 80);
    Render(wizard, "search-results.png");

    // Sorting by city orders the rows by their city texts; the next click
    // turns the order round.
    results.SortByColumn(7);
    const std::vector<std::string> first = Column(results.List(), 7);
    results.SortByColumn(7);
    const std::vector<std::string> second = Column(results.List(), 7);
    const std::vector<std::string> ascending = {"东城", "海淀"};
    const std::vector<std::string> descending = {"海淀", "东城"};
    EXPECT_TRUE((first == ascending && second == descending) || (first == descending && second == ascending));
    // Only the city is set, so the comparison rests on column 7 alone. The last argument turns the
    // sign round: 东城 against 海淀 gives -1 with false and 1 with true.
    SearchResultRecord east, sea;
    east.city = "东城";
    sea.city = "海淀";
    EXPECT_EQ(CSearchResultDlg::CompareRecords(east, sea, 7, false), -1);
    EXPECT_EQ(CSearchResultDlg::CompareRecords(east, sea, 7, true), 1);

    // The arrow keys leave the chosen row alone.
    SelectRow(results.List(), 10003);
    Key(&results.List(), "{Down}{Up}{Down}");
    ASSERT_NE(results.GetSelectedRecord(), nullptr);
    EXPECT_EQ(results.GetSelectedRecord()->uin, 10003u);
    // Details opens the friend information of the chosen row.
    Click(&results, IDC_RESULT_DETAILS);
    // The window registry hands back a general window pointer. The cast yields null both when no
    // window is found and when it is of another class, so the one ASSERT covers both.
    auto* view = dynamic_cast<CViewPersonDlg*>(theLink->findWindow(NW_VIEW_PERSON, 10003, 0));
    ASSERT_NE(view, nullptr);
    view->DestroyWindow();

    // IMBase::AddFriend while the wizard is open takes it to its add page.
    g_pMainRoom->AddFriend(10003, 0);
    EXPECT_EQ(WizardCount(), 1);
    EXPECT_EQ(CSearchWizardDlg::FromWindow(theLink->findWindow(NW_SEARCH_WIZARD, 0, 0)), wizard);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_ADD);
    EXPECT_EQ(wizard->uin, 10003u);
    EXPECT_EQ(Text(wizard, IDC_SEARCH_TITLE), "     添加好友完成     ");
    EXPECT_EQ(Text(wizard, IDC_SEARCH_NEXT), "完成");
    EXPECT_TRUE(wizard->AddPage().IsWindowVisible());
    EXPECT_FALSE(wizard->ResultPage().IsWindowVisible());
    // No row was chosen on the way here, so Back searches anew.
    size_t searches = RequestsOf(imserver::kSearchCustom).size();
    Click(wizard, IDC_SEARCH_BACK);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_RESULT);
    EXPECT_EQ(Text(wizard, IDC_SEARCH_NEXT), "下一步");
    EXPECT_EQ(NextRequest(imserver::kSearchCustom, searches), "province= city= gender=0 age=0-0 camera=0 wealth=0 start=0");
    ASSERT_TRUE(WaitFor([&] { return results.List().GetItemCount() == 2; }));
    // A chosen row keeps the list for the way back.
    SelectRow(results.List(), 10004);
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_ADD);
    // The count is read before the click, since NextRequest takes it as the index of the first
    // request still to come. Read after a click that searches, it could already include that
    // request.
    searches = RequestsOf(imserver::kSearchCustom).size();
    Click(wizard, IDC_SEARCH_BACK);
    // Checked without waiting, because the rows are meant to be still there and not to arrive with
    // an answer.
    EXPECT_EQ(results.List().GetItemCount(), 2);
    // New criteria search again.
    Click(wizard, IDC_SEARCH_BACK);
    // The criteria are the same as before, as the expected request shows. Passing through the mode
    // page and pressing Next is what starts a fresh search, not a change in what was typed.
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(NextRequest(imserver::kSearchCustom, searches), "province= city= gender=0 age=0-0 camera=0 wealth=0 start=0");
    ASSERT_TRUE(WaitFor([&] { return results.List().GetItemCount() == 2; }));

    // Finish closes the wizard; the online count of the next one is the
    // server's once a keep-alive told it.
    Click(wizard, IDCANCEL);
    // The old window has to be gone from the registry before another is opened, or a lookup could
    // still find the old one.
    ASSERT_TRUE(WaitFor([] { return theLink->findWindow(NW_SEARCH_WIZARD, 0, 0) == nullptr; }));
    // The reply has to be in place before the keep-alive goes out, and the session has to hold the
    // count before the wizard opens, because its text is compared at once. The first wizard,
    // opened before this count was set, showed 未知.
    server_->SetKeepAliveReply(4321, {});
    g_pMainRoom->session->sendKeepAlive();
    ASSERT_TRUE(WaitFor([] { return g_pMainRoom->session->getOnlineCount() == 4321; }));
    wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(Text(wizard, IDC_SEARCH_ONLINE), "4321");
    Click(wizard, IDCANCEL);
  });
}

// Place, gender, camera and wealth are chosen once and must survive every trip to the results and
// back; the loop changes nothing but the age index.
TEST_F(SearchWizardTest, AdvancedSearchSendsTheAgeRangeOfEachIndexWithThePlaceAndTheOtherIndexes) {
  StartWorld(kAgeServer);
  logName_ = "search-age-requests.log";
  RunSignedIn([&] {
    CSearchWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    CSearchModeDlg& mode = wizard->ModePage();
    ChooseMode(wizard, IDC_MODE_ADVANCED);
    auto* city = static_cast<CComboBox*>(mode.GetDlgItem(IDC_MODE_CITY));
    EXPECT_EQ(city->GetCount(), 0);
    Select(&mode, IDC_MODE_PROVINCE, 0);  // 北京: its cities come in
    EXPECT_EQ(city->GetCount(), 5);
    Select(&mode, IDC_MODE_PROVINCE, 1);  // 上海: the list is refilled
    // Four entries and not nine: the five cities of the province chosen before are cleared first.
    EXPECT_EQ(city->GetCount(), 4);
    // 北京 is chosen again before the city because a change of province refills the city list. Index
    // 2 means 朝阳 only in the list of 北京.
    Select(&mode, IDC_MODE_PROVINCE, 0);
    Select(&mode, IDC_MODE_CITY, 2);
    Select(&mode, IDC_MODE_GENDER, 2);
    Select(&mode, IDC_MODE_CAMERA, 1);
    Select(&mode, IDC_MODE_WEALTH, 3);
    // The position in this array is the index in the age box. Neighbouring ranges share their
    // bound, so 18 belongs to index 1 and to index 2, and the last one runs up to 255.
    const char* ranges[] = {"0-0", "0-18", "18-25", "25-35", "35-50", "50-255"};
    for (int age = 0; age < 6; ++age) {
      SCOPED_TRACE(age);
      Select(&mode, IDC_MODE_AGE, age);
      const size_t before = RequestsOf(imserver::kSearchCustom).size();
      Click(wizard, IDC_SEARCH_NEXT);
      EXPECT_EQ(NextRequest(imserver::kSearchCustom, before),
                std::string("province=北京 city=朝阳 gender=2 age=") + ranges[age] + " camera=1 wealth=3 start=0");
      // Next starts a search only from the mode page, so each round has to end there. The answer
      // is not waited for; the request alone is under test.
      Click(wizard, IDC_SEARCH_BACK);
    }
    // The first mode asks for random online users, the hidden one by province.
    ChooseMode(wizard, IDC_MODE_ONLINE);
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(NextRequest(imserver::kSearchRandom, 0), "");
    Click(wizard, IDC_SEARCH_BACK);
    // The hidden mode's button stays hidden: no person can choose it, so its
    // choice is made by the window's own check and command.
    EXPECT_EQ("hidden", plat::ui::UserClickItem(&mode, IDC_MODE_AGENT));
    // CheckDlgButton sets one button and leaves the others of the group alone, so all four are set
    // by hand to keep exactly one checked.
    for (UINT id : {IDC_MODE_ONLINE, IDC_MODE_CUSTOM, IDC_MODE_ADVANCED, IDC_MODE_AGENT})
      mode.CheckDlgButton(static_cast<int>(id), id == IDC_MODE_AGENT ? BST_CHECKED : BST_UNCHECKED);
    // CheckDlgButton sends no BN_CLICKED, so the page would not notice the new choice without this
    // command. SendMessage returns after the handler has run, which lets the next lines check the
    // fields directly.
    mode.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MODE_AGENT, BN_CLICKED), 0);
    EXPECT_TRUE(Visible(&mode, IDC_MODE_PROVINCE));
    EXPECT_FALSE(Visible(&mode, IDC_MODE_CITY));
    Click(wizard, IDC_SEARCH_NEXT);
    // The text is the province still selected from the advanced search; the hidden city is not
    // sent.
    EXPECT_EQ(NextRequest(imserver::kSearchText, 0), "text=北京 start=0");
    Click(wizard, IDCANCEL);
  });
}

// Whether the client acknowledged a datagram of the double's with that seq.
bool Acknowledged(imserver::ImServerDouble& server, uint16_t seq) {
  // The size test comes first so that the indexes below stay inside the datagram. Command and
  // acknowledged seq are big-endian pairs at bytes 14 and 16: seq 60000 is 0xEA60, so d[16] is
  // 0xEA and d[17] is 0x60.
  for (const imserver::Bytes& d : server.Datagrams())
    if (d.size() >= 20 && ((d[14] << 8) | d[15]) == imserver::kAck && ((d[16] << 8) | d[17]) == seq) return true;
  return false;
}

// The double answers one user per page, so page n shows number 20000 + n and any wrong start value
// would show in the row.
TEST_F(SearchWizardTest, PagesComeOneAnswerEachUpToAHundredAndHeldPagesNeedNoRequest) {
  StartWorld(kPagingServer);
  // These are 105 users for a limit of 100 pages, so when Next goes off at page 100 it is the
  // limit that stops it and not a lack of users.
  for (uint32_t uin = 20001; uin <= 20105; ++uin) AddSearchable(uin, "u" + std::to_string(uin), Fields(1, 1, 1, 20, "东城"));
  imserver::Switches switches;
  switches.searchPageSize = 1;
  server_->SetSwitches(switches);
  logName_ = "search-paging-requests.log";
  RunSignedIn([&] {
    CSearchWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    CSearchResultDlg& results = wizard->ResultPage();
    ChooseMode(wizard, IDC_MODE_ADVANCED);
    Click(wizard, IDC_SEARCH_NEXT);
    // PageCount grows when an answer arrives, not when Next is clicked, so it is the sign that a
    // page has come in.
    auto waitPages = [&](int n) { return WaitFor([&] { return results.PageCount() == n; }, 10000); };
    ASSERT_TRUE(waitPages(1));
    // Further pages start after the last number of the newest one.
    for (int page = 2; page <= 3; ++page) {
      const size_t before = RequestsOf(imserver::kSearchCustom).size();
      Click(&results, IDC_RESULT_NEXT);
      // Next is off while an answer is pending, so a second click cannot ask for the same page
      // twice. Page 2 must ask with start=20001 and page 3 with start=20002.
      EXPECT_FALSE(Enabled(&results, IDC_RESULT_NEXT));
      EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "正在查找用户...");
      EXPECT_NE(NextRequest(imserver::kSearchCustom, before).find(" start=" + std::to_string(20000 + page - 1)),
                std::string::npos);
      ASSERT_TRUE(waitPages(page));
    }
    EXPECT_EQ(results.List().GetItemText(0, 0).str(), "20003");
    // Back and forth over held pages asks nothing.
    const size_t held = RequestsOf(imserver::kSearchCustom).size();
    Click(&results, IDC_RESULT_PREV);
    Click(&results, IDC_RESULT_PREV);
    // CurrentPage counts from 0 and the header from 1, so index 0 is 第1页 and index 2 is 第3页.
    EXPECT_EQ(results.CurrentPage(), 0);
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_PREV));
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "第1页查询结果");
    Click(&results, IDC_RESULT_NEXT);
    EXPECT_TRUE(Enabled(&results, IDC_RESULT_PREV));
    Click(&results, IDC_RESULT_NEXT);
    EXPECT_EQ(results.CurrentPage(), 2);
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "第3页查询结果");
    EXPECT_EQ(results.List().GetItemText(0, 0).str(), "20003");
    // All pages at once, the current page kept.
    Click(&results, IDC_RESULT_ALL);
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "全部查询结果(共3页)");
    EXPECT_EQ(Column(results.List(), 0), (std::vector<std::string>{"20001", "20002", "20003"}));
    EXPECT_EQ(results.CurrentPage(), 2);
    // A request that must not happen cannot be waited for, so messages are pumped for a while to
    // let a stray one reach the double before the counts are compared.
    testing_support::PumpFor(200);
    EXPECT_EQ(RequestsOf(imserver::kSearchCustom).size(), held);

    // The all-pages view kept index 2 as the current page, so Next carries on with page 4. Each
    // page has to arrive before the next click, as the button is off until then.
    for (int page = 4; page <= SEARCH_PAGE_LIMIT; ++page) {
      Click(&results, IDC_RESULT_NEXT);
      ASSERT_TRUE(waitPages(page)) << page;
    }
    EXPECT_EQ(results.CurrentPage(), 99);
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "第100页查询结果");
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_NEXT));
    Click(&results, IDC_RESULT_PREV);
    EXPECT_EQ(results.CurrentPage(), 98);
    // With 100 pages held, Next stays off on page 99 too; the checks after the stray answers below
    // compare with this state.
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_NEXT));

    // An answer nobody asked for, echoing the pending request, finds no slot.
    const size_t requests = RequestsOf(imserver::kSearchCustom).size();
    // 60000 is the datagram's own seq, the one the client has to acknowledge. The last argument
    // echoes the seq of the wizard's request, which ties the answer to this wizard.
    imserver::Bytes datagram =
        imserver::ImServerDouble::Header(0x0105, g_pMainRoom->session->getSessionId(), 60000,
                                         static_cast<uint16_t>(wizard->seq));
    const imserver::Bytes body = {0, 1, 0, 0, 0x4E, 0x21, 1, 0, 0, 2, 'x', 0, 0, 0, 0, 1,
                                  0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    datagram.insert(datagram.end(), body.begin(), body.end());
    server_->SendRaw(datagram);
    // The acknowledgement shows that the client has received the datagram. The extra pumping gives
    // the page time to act on it, as otherwise the unchanged values below would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return Acknowledged(*server_, 60000); }));
    testing_support::PumpFor(100);
    EXPECT_EQ(results.PageCount(), SEARCH_PAGE_LIMIT);
    EXPECT_EQ(results.CurrentPage(), 98);
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "第99页查询结果");
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_NEXT));
    EXPECT_EQ(RequestsOf(imserver::kSearchCustom).size(), requests);
    // Nor does an empty one enable Next again.
    imserver::Bytes empty = imserver::ImServerDouble::Header(0x0105, g_pMainRoom->session->getSessionId(), 60001,
                                                             static_cast<uint16_t>(wizard->seq));
    empty.push_back(0);
    empty.push_back(0);
    server_->SendRaw(empty);
    // The second datagram needs a seq of its own: the acknowledgement of 60000 is already on
    // record and would end this wait at once.
    ASSERT_TRUE(WaitFor([&] { return Acknowledged(*server_, 60001); }));
    testing_support::PumpFor(100);
    EXPECT_EQ(Text(&results, IDC_RESULT_HEADER), "第99页查询结果");
    EXPECT_FALSE(Enabled(&results, IDC_RESULT_NEXT));
    Click(wizard, IDCANCEL);
  });
}

TEST_F(SearchWizardTest, AnUnansweredSearchEndsInTheTimeOutBox) {
  StartWorld(kTimeoutServer);
  logName_ = "search-timeout-requests.log";
  RunSignedIn([&] {
    CSearchWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    imserver::Switches off;
    off.acknowledge = false;
    // Acknowledgements are switched off only now, after the client has signed in and the wizard is
    // open, so the search alone goes unanswered.
    server_->SetSwitches(off);
    // No mode is chosen, so the search uses the preselected one, which asks for random online
    // users.
    Click(wizard, IDC_SEARCH_NEXT);
    ASSERT_TRUE(WaitFor([&] { return !RequestsOf(imserver::kSearchRandom).empty(); }));
    EXPECT_TRUE(RunOutResends([&] { return Boxed("超时，请重试或返回", "失败"); }));
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_RESULT);
    EXPECT_FALSE(Enabled(&wizard->ResultPage(), IDC_RESULT_NEXT));
    Click(wizard, IDCANCEL);
  });
}

// The three refusals come in turn: no row chosen, the own number chosen, the contact list full.
// Each shows its box and leaves the wizard on the result page, and the last part shows that the
// same click goes through once there is room.
TEST_F(SearchWizardTest, GoingOnToAddNeedsAChosenUserOtherThanOneselfAndRoomInTheList) {
  StartWorld(kRefusalServer);
  logName_ = "search-refusal-requests.log";
  RunSignedIn([&] {
    CSearchWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    CSearchResultDlg& results = wizard->ResultPage();
    ChooseMode(wizard, IDC_MODE_CUSTOM);
    TypeInto(&wizard->ModePage(), IDC_MODE_NICKNAME, "one");  // the own account
    Click(wizard, IDC_SEARCH_NEXT);
    ASSERT_TRUE(WaitFor([&] { return results.List().GetItemCount() == 1; }));
    // The list has a row but none is selected; a single result is not chosen on the user's behalf.
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_TRUE(Boxed("请选择一个用户", "错误"));
    SelectRow(results.List(), 10001);
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_TRUE(Boxed("不能添加自己为好友", "错误"));
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_RESULT);

    Click(wizard, IDC_SEARCH_BACK);
    TypeInto(&wizard->ModePage(), IDC_MODE_NICKNAME, "two");
    Click(wizard, IDC_SEARCH_NEXT);
    // The wait is for the number and not for the row count: the search before also gave one row,
    // so a count of 1 could be met by the old list.
    ASSERT_TRUE(WaitFor([&] { return results.List().GetItemText(0, 0).str() == "10002"; }));
    SelectRow(results.List(), 10002);
    // A full contact list: level 0 holds three times 128.
    std::vector<NuqContact*> filler;
    // The loop asks canAddContact and does not count, so contacts already in the list do not
    // matter. The size is read after the push, so the fillers are numbered from 30001, away from
    // the accounts used here.
    while (theLink->canAddContact()) {
      filler.push_back(new NuqContact);
      filler.back()->uin = 30000 + static_cast<DWORD>(filler.size());
      theLink->contacts.push_back(filler.back());
    }
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_TRUE(Boxed("您的好友已经超过最大数，无法添加", "错误"));
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_RESULT);
    // The test owns the fillers, and the list must drop each pointer before it is deleted or it
    // would keep a dangling one. Only EXPECT stands between filling and emptying, since a failed
    // ASSERT would leave the lambda with the fillers still listed.
    for (NuqContact* c : filler) {
      theLink->contacts.remove(c);
      delete c;
    }
    // The row for 10002 is still selected after the refusal, so the same click now passes without
    // choosing again.
    Click(wizard, IDC_SEARCH_NEXT);
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_ADD);
    // The add page was reached from a chosen row, so the list is kept for the way back, unlike
    // after AddFriend, where Back searches anew.
    EXPECT_TRUE(results.KeepList());
    Click(wizard, IDC_SEARCH_NEXT);  // "完成"
    ASSERT_TRUE(WaitFor([] { return theLink->findWindow(NW_SEARCH_WIZARD, 0, 0) == nullptr; }));
  });
}

}  // namespace
