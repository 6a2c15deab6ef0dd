// End to end, the bank of the lobby program: Ludora, driven through its
// window driver and signed in to the main-server double, opens the bank from
// its header's bank button; the double answers the balances, which the bank
// draws with its digit pictures; a transfer from "游戏中" to "暂存处" is typed
// and confirmed, the double receives it byte for byte and answers success;
// the bank says so and closes.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr char kServersIp[] = "127.0.177.40";
constexpr int kBankButton = 301;
constexpr int kAmountEdit = 30498;
constexpr int kOkButton = 14468;
constexpr int kBalanceIds[3] = {30513, 30512, 30511};
// The digit pictures' size and the gap the balances leave between them.
constexpr int kDigitWidth = 6;
constexpr int kDigitHeight = 10;
constexpr int kDigitGap = 2;

// A balance reply's body: the result byte, then the three places' i64.
Bytes Balances(uint8_t result, int64_t game, int64_t store, int64_t safe) {
  Bytes b(25, 0);
  b[0] = result;
  const int64_t values[3] = {game, store, safe};
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 8; ++i) b[1 + 8 * p + i] = static_cast<uint8_t>(static_cast<uint64_t>(values[p]) >> (8 * i));
  return b;
}

// Whether the render of a balance shows `value`'s digits as the digit
// pictures draw them: centred, right to left, each picture's black pixels
// black and its white ones white.
testing::AssertionResult ShowsNumber(const QImage& shot, const std::string& digitsFolder, uint64_t value) {
  const std::string digits = std::to_string(value);
  const int n = static_cast<int>(digits.size());
  int x = shot.width() - (shot.width() - n * kDigitWidth) / 2;
  const int y = (shot.height() - kDigitHeight) / 2;
  for (int i = n - 1; i >= 0; --i) {
    x -= kDigitWidth + kDigitGap;
    const int d = digits[static_cast<size_t>(i)] - '0';
    const QImage picture(QString::fromStdString(digitsFolder + std::to_string(30002 + d) + ".bmp"));
    if (picture.size() != QSize(kDigitWidth, kDigitHeight))
      return testing::AssertionFailure() << "digit picture " << d << " missing";
    for (int py = 0; py < kDigitHeight; ++py)
      for (int px = 0; px < kDigitWidth; ++px) {
        const bool black = picture.pixelColor(px, py).lightness() < 128;
        const bool shown = shot.pixelColor(x + px, y + py).lightness() < 128;
        if (black != shown)
          return testing::AssertionFailure() << "digit " << d << " of " << value << " differs at " << x + px << ","
                                             << y + py;
      }
  }
  return testing::AssertionSuccess();
}

using ludora_e2e::U8;

class LudoraBankTest : public ludora_e2e::LudoraUnderDriver {};

TEST_F(LudoraBankTest, TheBankShowsTheBalancesAndATypedTransferReachesTheServer) {
  ASSERT_NO_FATAL_FAILURE(StartDoubles(kServersIp));
  Main().SetReply(0x001D, 0x101D, Balances(1, 1500, 200, 300));
  Main().SetReply(0x03FC, 0x13FC, Balances(1, 7, 8, 9));
  Main().SetReply(0x001E, 0x101E, Balances(0, 500, 1200, 300));
  ASSERT_NO_FATAL_FAILURE(SeedData());
  ASSERT_NO_FATAL_FAILURE(StartLudora());

  // The header's bank button, as a person presses it.
  ASSERT_TRUE(driver_.ClickItem(main_, kBankButton)) << driver_.LastError();
  std::string bank;
  ASSERT_TRUE(WaitFor([&] { return !(bank = FindTop("", U8(u8"银行"))).empty(); }, 20000)) << Output();
  // The silver query first (4 bytes), the second currency's after its reply.
  ASSERT_TRUE(WaitFor([&] { return !Main().FramesOf(0x03FC).empty(); }, 20000)) << Output();
  ASSERT_EQ(Main().FramesOf(0x001D).size(), 1u);
  EXPECT_EQ(Main().FramesOf(0x001D)[0].bytes, (Bytes{0x04, 0x00, 0x1d, 0x00}));
  EXPECT_EQ(Main().FramesOf(0x03FC)[0].bytes, (Bytes{0x04, 0x00, 0xfc, 0x03}));

  // Mode 0 shows the silver of the three places with the digit pictures.
  const std::string digits = bin_ + "/res/ludora/";
  const uint64_t shown[3] = {1500, 200, 300};
  for (int p = 0; p < 3; ++p) {
    const std::string balance = driver_.FindControl(bank, kBalanceIds[p]);
    ASSERT_FALSE(balance.empty()) << p;
    const std::string png = testing_support::ArtefactPath("lobby", "ludora_bank_balance" + std::to_string(p) + ".png");
    ASSERT_TRUE(WaitFor(
        [&] {
          return driver_.Render(balance, png) && ShowsNumber(QImage(QString::fromStdString(png)), digits, shown[p]);
        },
        10000))
        << ShowsNumber(QImage(QString::fromStdString(png)), digits, shown[p]);
  }
  // The whole bank: its balances are drawn in it where they lie.
  const std::string bankPng = testing_support::ArtefactPath("lobby", "ludora_bank_mode0.png");
  ASSERT_TRUE(driver_.Render(bank, bankPng)) << driver_.LastError();
  {
    const QImage shot(QString::fromStdString(bankPng));
    const windriver::Window info = WindowOf(bank);
    ASSERT_EQ(shot.size(), QSize(info.width, info.height));
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(driver_.Rect(bank, &left, &top, &right, &bottom)) << driver_.LastError();
    ASSERT_EQ(QSize(right - left, bottom - top), shot.size()) << "the bank draws its own frame";
    for (int p = 0; p < 3; ++p) {
      const std::string balance = driver_.FindControl(bank, kBalanceIds[p]);
      int l = 0, t = 0, r = 0, b = 0;
      ASSERT_TRUE(driver_.Rect(balance, &l, &t, &r, &b)) << driver_.LastError();
      const QImage part(QString::fromStdString(
          testing_support::ArtefactPath("lobby", "ludora_bank_balance" + std::to_string(p) + ".png")));
      EXPECT_EQ(shot.copy(l - left, t - top, r - l, b - t).convertToFormat(QImage::Format_RGB32),
                part.convertToFormat(QImage::Format_RGB32))
          << "balance " << p;
    }
  }

  // 1000 typed into the amount; the source "游戏中" and destination "暂存处"
  // are the ones the bank opens with; OK pressed.
  ASSERT_TRUE(driver_.Focus(bank, kAmountEdit)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(bank, kAmountEdit), "1000")) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(bank, kOkButton)) << driver_.LastError();
  // 0x001E: from 0 to 1, i64 1000, the digest of the empty password.
  Bytes expected{0x2e, 0x00, 0x1e, 0x00, 0x00, 0x01, 0xe8, 0x03, 0, 0, 0, 0, 0, 0};
  for (char c : std::string("d41d8cd98f00b204e9800998ecf8427e")) expected.push_back(static_cast<uint8_t>(c));
  ASSERT_TRUE(WaitFor([&] { return !Main().FramesOf(0x001E).empty(); }, 20000)) << Output();
  EXPECT_EQ(Main().FramesOf(0x001E)[0].bytes, expected);

  // The double's success: the bank tells it in its box and closes.
  ASSERT_TRUE(WaitFor([&] { return FindTop("", U8(u8"银行")).empty(); }, 20000)) << Output();
  EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{U8(u8"Xolvane - 提示"), U8(u8"划账成功")}}));
  EXPECT_EQ(Main().FramesOf(0x001E).size(), 1u);
}

}  // namespace
