/*
 * Keeps accounts and issued login keys in two maps by uin, both under one mutex, and turns an
 * account into its wire record. Add has to come before a login can find its account;
 * TakeLoginResult then consumes scripted answers, and IssueKey stores what IssuedKey later
 * returns. Lookups hand out copies, so callers hold nothing that needs the lock.
 */
#include "testing/gameserver/AccountStore.h"

namespace gameserver {

Bytes WireRecord(const Account& a) {
  // Zero-filled first, so the ready and seated fields and the gaps between fields stay 0.
  Bytes r(kWireRecordSize, 0);
  PutU32(r, kRecUin, a.uin);
  PutText(r, kRecName, a.name, 12);
  PutText(r, kRecNickname, a.nickname, 12);
  PutU8(r, kRecKind, a.kind);
  PutU64(r, kRecSilver, static_cast<uint64_t>(a.silver));
  for (size_t i = 0; i < 4; ++i) PutU32(r, kRecFigure + 4 * i, a.figure[i]);
  PutU32(r, kRecExperience, a.experience);
  PutU32(r, kRecPoints, static_cast<uint32_t>(a.points));
  PutU32(r, kRecWins, a.wins);
  PutU32(r, kRecDraws, a.draws);
  PutU32(r, kRecLosses, a.losses);
  PutU32(r, kRecDisconnects, a.disconnects);
  // Has to be written: a chair left at 0 would read as chair 0.
  PutU16(r, kRecChair, kNoChair);
  return r;
}

void AccountStore::Add(const Account& account) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Account copy = account;
  copy.settings.resize(kSettingsSize, 0);
  // Replaces an earlier account of the same uin, its remaining scripted results included; a key
  // already issued stays.
  m_accounts[account.uin] = copy;
}

std::optional<Account> AccountStore::Find(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_accounts.find(uin);
  if (it == m_accounts.end()) return std::nullopt;
  return it->second;
}

bool AccountStore::TakeLoginResult(uint32_t uin, uint8_t& result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_accounts.find(uin);
  if (it == m_accounts.end()) return false;
  if (!it->second.scriptedResults.empty()) {
    result = it->second.scriptedResults.front();
    it->second.scriptedResults.pop_front();
  } else {
    result = it->second.result;
  }
  return true;
}

uint32_t AccountStore::IssueKey(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_accounts.find(uin);
  uint32_t key = it != m_accounts.end() ? it->second.loginKey : 0;
  // A key of 0 would mean "keep the old one" to the lobby: never issue it.
  if (key == 0) key = 0x5A000000u ^ uin ^ 0x00A5A5u;
  // The XOR above yields 0 for uin 0x5A00A5A5 alone.
  if (key == 0) key = 1;
  m_issued[uin] = key;
  return key;
}

std::optional<uint32_t> AccountStore::IssuedKey(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_issued.find(uin);
  if (it == m_issued.end()) return std::nullopt;
  return it->second;
}

}  // namespace gameserver
