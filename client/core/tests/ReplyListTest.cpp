/*
 * Checks how quick replies and auto replies are kept as text files, one reply to a line. The
 * fixture adds an account folder to a scratch program folder and selects it as the data folder,
 * which is how the save and load calls, which take no path, find their files. The tests either
 * save a list and look at the raw file, or put raw content in place and load it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/core/ReplyList.h"
#include "client/core/UserDB.h"
#include "client/core/tests/TextModeFileTestFolder.h"

namespace {

class ReplyListTest : public ScratchProgramFolder {
 protected:
  void SetUp() override {
    ScratchProgramFolder::SetUp();
    std::filesystem::create_directories(root_ + "/10001");
    SetDataFolder("\\10001\\");
  }
  void TearDown() override {
    SetDataFolder("");
    ScratchProgramFolder::TearDown();
  }
  using Lines = std::vector<std::string>;
};

TEST_F(ReplyListTest, EmptyReplySurvivesTheRoundTripAndLinesEndWithCrLf) {
  SaveQuickReplies(Lines{"好的", "", "稍后回复"});
  EXPECT_EQ(Get("10001/quickreply.txt"), "好的\r\n\r\n稍后回复\r\n");
  Lines back;
  LoadQuickReplies(back);
  EXPECT_EQ(back, (Lines{"好的", "", "稍后回复"}));
}

TEST_F(ReplyListTest, LongLineComesBackInPiecesOf127) {
  std::string line(200, 'r');
  Put("10001/autoreply.txt", line + "\r\nnext\r\n");
  // Loading appends, so this entry must stay in front.
  Lines back{"kept"};
  LoadAutoReplies(back);
  // 200 characters split into 127 and 73.
  EXPECT_EQ(back, (Lines{"kept", line.substr(0, 127), line.substr(127), "next"}));
}

TEST_F(ReplyListTest, EdgesOfTheLineBuffer) {
  struct Case {
    std::string content;
    Lines lines;
  } cases[] = {
      // 127 characters and a newline: one read gives the text, the next the
      // newline alone, an empty entry.
      {std::string(127, 'a') + "\r\n", {std::string(127, 'a'), ""}},
      {std::string(126, 'a') + "\r\n", {std::string(126, 'a')}},
      {"last line without newline", {"last line without newline"}},
      {"lone\rcarriage\r\n", {"lone\rcarriage"}},
  };
  for (const Case& c : cases) {
    Put("10001/autoreply.txt", c.content);
    Lines back;
    LoadAutoReplies(back);
    EXPECT_EQ(back, c.lines) << c.content;
  }
}

TEST_F(ReplyListTest, MissingFileLoadsNothingAndUnwritableFolderIsQuiet) {
  Lines back;
  LoadQuickReplies(back);
  EXPECT_TRUE(back.empty());
  // Saving neither creates the missing folder nor reports an error.
  SetDataFolder("\\nowhere\\");
  SaveAutoReplies(Lines{"x"});
  EXPECT_FALSE(Has("nowhere/autoreply.txt"));
}

}  // namespace
