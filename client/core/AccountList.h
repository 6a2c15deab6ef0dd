// The client's lists of user numbers, one decimal number per line: the
// accounts that logged in on this computer ("config\talvo.cfg", most recent
// first) and, per account, the users whose requests and whose game invitations
// are refused for ever ("regectuser.cfg", "regectinvit.cfg"). Free functions
// on the UI thread; each opens its file, does one thing and closes it. None
// reports an error: a missing file reads as an empty list, a file that cannot
// be written is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends the numbers of "talvo.cfg" in file order.
void LoadRecentAccounts(std::vector<uint32_t>& out);
// Rewrites "talvo.cfg" with uin first.
void AddRecentAccount(uint32_t uin);
// Rewrites "talvo.cfg" without uin.
void RemoveRecentAccount(uint32_t uin);

// ownUinFolder is the own uin in decimal followed by a backslash; the program
// folder is put in front of it.
void LoadRejectedUsers(std::vector<uint32_t>& out, const std::string& ownUinFolder);
void LoadRejectedInviters(std::vector<uint32_t>& out, const std::string& ownUinFolder);
void AddRejectedUser(uint32_t uin, const std::string& ownUinFolder);
void AddRejectedInviter(uint32_t uin, const std::string& ownUinFolder);
