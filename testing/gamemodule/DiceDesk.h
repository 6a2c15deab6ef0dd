// The dice game's desk: Tablekit's desk with the game's own rules. It takes
// the throw notice itself and hands every other notice to Tablekit; a ready
// notice that leaves every seated player ready starts a round. A round ends
// once every seated chair has thrown: the window then shows the winner.
//
// Lives on the game's UI thread; created by CreateGameDesk, deleted with the
// game window (or deletes a window still bound to it).
#pragma once

#include "game/tablebase/BaseGameDesk.h"
#include "testing/gamemodule/GameDice.h"

class CDiceDlg;

class CDiceDesk : public CBaseGameDesk {
 public:
  CDiceDesk(void* data, int size);

  int ProcessSingleMessage(msg_header* msg) override;
  using CBaseGameDesk::ProcessSingleMessage;

  // The value chair c threw this round, 0 for none.
  int ValueOf(int chair) const { return chair >= 0 && chair < gamedice::kChairs ? m_values[chair] : 0; }
  // Whether the own player has thrown this round.
  bool HasThrown() const { return m_bThrown; }
  // The own throw: sends the move once per round; false when none is sent.
  bool Throw();

 private:
  void OnReady(msg_header* msg, int size);
  void OnMove(const tavolex::MsgReader& r);
  bool EverySeated(bool (*test)(const CDiceDesk&, int chair)) const;
  CDiceDlg* Window() const;

  int m_values[gamedice::kChairs] = {};
  bool m_bThrown = false;
};
