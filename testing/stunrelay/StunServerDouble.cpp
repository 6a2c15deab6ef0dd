/*
 * Answers classic Binding Requests with a reply chosen by the test and keeps a record of each
 * request. Start connects the UDP helper to ReplyTo, which checks the datagram, records it, counts
 * its transmission and builds the reply bytes. ReplyTo holds m_lock throughout, as do the setters
 * and getters, so a changed answer applies from the next datagram on.
 */
#include "testing/stunrelay/StunServerDouble.h"

#include <arpa/inet.h>

#include "platform/core/Tick.h"

namespace stunrelay {

namespace {

constexpr size_t kHeader = 20;

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
}

uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

}  // namespace

StunServerDouble::~StunServerDouble() { Stop(); }

bool StunServerDouble::Start(const char* ip, uint16_t port) {
  // Installed before m_udp starts, so the first datagram already finds it. An empty reply becomes
  // an empty list. The handler captures `this`, which is why the destructor stops m_udp.
  m_udp.SetHandler([this](const testing_support::ReceivedDatagram& d) {
    std::vector<std::string> replies;
    std::string reply = ReplyTo(d.data, d.from.sin_addr.s_addr, ntohs(d.from.sin_port));
    if (!reply.empty()) replies.push_back(std::move(reply));
    return replies;
  });
  return m_udp.Start(ip, port);
}

void StunServerDouble::Stop() { m_udp.Stop(); }

void StunServerDouble::SetAnswer(Answer answer) {
  std::lock_guard<std::mutex> g(m_lock);
  m_answer = answer;
}

void StunServerDouble::SetAnswerTransmission(unsigned n) {
  std::lock_guard<std::mutex> g(m_lock);
  // 0 answers every transmission.
  m_nth = n;
}

std::vector<StunRequestSeen> StunServerDouble::Requests() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_requests;
}

size_t StunServerDouble::RequestCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_requests.size();
}

size_t StunServerDouble::ReplyCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_replies;
}

std::chrono::steady_clock::time_point StunServerDouble::LastActivity() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_lastActivity;
}

std::string StunServerDouble::ReplyTo(const std::string& datagram, uint32_t fromIpNet, uint16_t fromPort) {
  std::lock_guard<std::mutex> g(m_lock);
  // Updated before the checks, so a malformed datagram counts as activity but not as a request.
  m_lastActivity = std::chrono::steady_clock::now();
  // A classic Binding Request: type 1, a length that covers the rest.
  if (datagram.size() < kHeader || Get16(datagram, 0) != 0x0001 ||
      Get16(datagram, 2) != datagram.size() - kHeader)
    return std::string();
  StunRequestSeen seen;
  seen.tick = plat::TickCount();
  seen.transactionId = datagram.substr(4, 16);
  seen.type = 0x0001;
  seen.fromIp = fromIpNet;
  seen.fromPort = fromPort;
  m_requests.push_back(seen);
  // Counted per transaction id: with m_nth at 2, the first sending of a request stays unanswered,
  // the second gets the reply and a third is ignored again.
  const unsigned transmission = ++m_transmissions[seen.transactionId];
  if (m_answer == Answer::kSilent || (m_nth != 0 && transmission != m_nth)) return std::string();

  // An answer that matches no branch below leaves the body empty and goes out as 0x0101 with
  // length 0.
  std::string body;
  uint16_t type = 0x0101;
  if (m_answer == Answer::kError500) {
    type = 0x0111;
    const std::string reason = "SERVER ERROR";
    Put16(body, 0x0009);
    Put16(body, static_cast<uint16_t>(4 + reason.size()));
    // The engine writes a code as one plain number (500 = class 1, number
    // 0xF4), not as class 5 and number 0.
    Put32(body, 500);
    body += reason;
  } else if (m_answer == Answer::kMapped || m_answer == Answer::kFamily2) {
    Put16(body, 0x0001);
    Put16(body, 8);
    body.push_back(0);
    // kFamily2 changes only this byte; the length stays 8 and the address four bytes.
    body.push_back(m_answer == Answer::kMapped ? 1 : 2);
    Put16(body, fromPort);
    Put32(body, ntohl(fromIpNet));
  }
  std::string out;
  Put16(out, type);
  Put16(out, static_cast<uint16_t>(body.size()));
  out += seen.transactionId;
  out += body;
  // Counts replies built here, before anything is sent.
  ++m_replies;
  return out;
}

}  // namespace stunrelay
