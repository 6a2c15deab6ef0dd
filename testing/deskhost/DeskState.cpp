/*
 * Turns a desk description into one packed byte string by appending fixed-width little-endian
 * numbers and raw text. The header comes first, then the own player's bare record, the chairs with
 * their seated players and watchers, and last the common list. Player records are filled by offset
 * and have a fixed size; the rest grows by appending, so adding or moving a field shifts
 * everything after it.
 */
#include "testing/deskhost/DeskState.h"

namespace deskhost {

namespace {

// Overwrites in place, so at + width must lie within s; 0x1234 in four bytes becomes 34 12 00 00.
void PutLe(std::string& s, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void AppendLe(std::string& s, uint64_t v, int width) {
  const size_t at = s.size();
  s.resize(at + width);
  PutLe(s, at, v, width);
}

}  // namespace

std::string PlayerRecord(const DeskPlayer& p) {
  std::string r(107, '\0');
  PutLe(r, 0, p.userId, 4);
  // The replaced span and the inserted text are equally long, so the record stays 107 bytes; a
  // 20-byte nickname fills bytes 17 to 28.
  r.replace(17, std::min<size_t>(p.nickname.size(), 12), p.nickname.substr(0, 12));
  r[30] = static_cast<char>(p.userKind);
  r[33] = static_cast<char>(p.gender);
  PutLe(r, 34, static_cast<uint64_t>(p.silver), 8);
  PutLe(r, 66, p.experience, 4);
  PutLe(r, 78, static_cast<uint32_t>(p.points), 4);
  PutLe(r, 82, p.wins, 4);
  PutLe(r, 86, p.draws, 4);
  PutLe(r, 90, p.losses, 4);
  PutLe(r, 94, p.disconnects, 4);
  r[98] = static_cast<char>(p.ready);
  PutLe(r, 100, p.roomChair, 2);
  r[102] = static_cast<char>(p.seated);
  return r;
}

std::string PlayerEntry(const DeskPlayer& p) {
  std::string e = PlayerRecord(p);
  AppendLe(e, static_cast<uint64_t>(p.tokens), 8);
  return e;
}

std::string BuildDeskState(const DeskDescription& d) {
  std::string s;
  AppendLe(s, d.lobbyProcessId, 4);
  AppendLe(s, 0, 4);
  AppendLe(s, d.gameId, 1);
  AppendLe(s, d.roomId, 1);
  AppendLe(s, d.scoringUnit, 1);
  AppendLe(s, d.quickStart, 4);
  AppendLe(s, d.bigDesk, 4);
  AppendLe(s, d.matchRoom, 1);
  AppendLe(s, d.specialDesk, 4);
  AppendLe(s, d.roomKind, 1);
  AppendLe(s, d.silentClose, 4);
  std::string name = d.roomName.substr(0, 40);
  name.resize(40, '\0');
  s += name;
  AppendLe(s, d.configPath.size(), 4);
  s += d.configPath;
  AppendLe(s, d.listenPort, 4);
  AppendLe(s, d.deskIndex, 4);
  AppendLe(s, d.chairs.size(), 4);
  AppendLe(s, d.privateDesk, 4);
  AppendLe(s, d.minRounds, 4);
  s += PlayerRecord(d.self);
  for (const DeskChair& c : d.chairs) {
    // An empty chair without watchers still takes eight bytes: a zero flag and a zero count.
    AppendLe(s, c.seated ? 1 : 0, 4);
    if (c.seated) s += PlayerEntry(*c.seated);
    AppendLe(s, c.watchers.size(), 4);
    for (const DeskPlayer& w : c.watchers) s += PlayerEntry(w);
  }
  AppendLe(s, d.common.size(), 4);
  if (d.bigDesk)
    for (const DeskPlayer& p : d.common) s += PlayerEntry(p);
  return s;
}

}  // namespace deskhost
