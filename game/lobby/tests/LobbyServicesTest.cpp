// The show-picture updater's entry of the services table.
#include "game/lobby/LobbyServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Restores an empty table whatever a case installed.
class ShowUpdaterEntry : public ::testing::Test {
 protected:
  void TearDown() override { GetLobbyServices() = LobbyServices{}; }
};

}  // namespace

TEST_F(ShowUpdaterEntry, WithoutTheServiceThereIsNoUpdaterAndFreeingDoesNothing) {
  EXPECT_EQ(NewShowUpdater(TRUE), nullptr);
  DeleteShowUpdater(nullptr);
  // Only the freeing half installed: a pointer from elsewhere is not touched.
  int frees = 0;
  GetLobbyServices().deleteShowUpdater = [&](CShowUpdater*) { ++frees; };
  DeleteShowUpdater(nullptr);
  EXPECT_EQ(frees, 0);
}

TEST_F(ShowUpdaterEntry, TheInstalledServiceMakesAndFreesWithItsFinishFlag) {
  std::vector<BOOL> made;
  std::vector<CShowUpdater*> freed;
  int token = 0;
  auto* updater = reinterpret_cast<CShowUpdater*>(&token);
  GetLobbyServices().newShowUpdater = [&](BOOL finish) {
    made.push_back(finish);
    return updater;
  };
  GetLobbyServices().deleteShowUpdater = [&](CShowUpdater* u) { freed.push_back(u); };
  EXPECT_EQ(NewShowUpdater(FALSE), updater);
  EXPECT_EQ(NewShowUpdater(TRUE), updater);
  EXPECT_EQ(made, (std::vector<BOOL>{FALSE, TRUE}));
  DeleteShowUpdater(updater);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], updater);
}
