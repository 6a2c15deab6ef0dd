// One transport address that a port offers to the peer (or that the peer
// offered): a plain value, copied freely; lists hold candidates by value.
// Equality leaves out the preference and the network name.
#pragma once

#include <cstdint>
#include <string>

#include "avengine/session/SocketAddress.h"

namespace mevo {

// A default candidate has empty texts, preference 0 and generation 0. ReadCandidateSignal resets
// its output to this before parsing, so a failed read leaves exactly that.
class Candidate {
 public:
  const std::string& name() const { return m_name; }
  void set_name(const std::string& name) { m_name = name; }
  const std::string& protocol() const { return m_protocol; }
  void set_protocol(const std::string& protocol) { m_protocol = protocol; }
  const talk_base::SocketAddress& address() const { return m_address; }
  void set_address(const talk_base::SocketAddress& address) { m_address = address; }
  int32_t preference() const { return m_preference; }
  void set_preference(int32_t preference) { m_preference = preference; }
  // For a remote candidate, Connection puts this in front of the port's own fragment in a ping,
  // and compares it with the remote username of incoming STUN packets.
  const std::string& username() const { return m_username; }
  void set_username(const std::string& username) { m_username = username; }
  const std::string& password() const { return m_password; }
  void set_password(const std::string& password) { m_password = password; }
  const std::string& type() const { return m_type; }
  void set_type(const std::string& type) { m_type = type; }
  const std::string& network_name() const { return m_networkName; }
  void set_network_name(const std::string& name) { m_networkName = name; }
  uint32_t generation() const { return m_generation; }
  void set_generation(uint32_t generation) { m_generation = generation; }

  // Entries that differ only in preference, say 1 and 2, are equal, while a new generation makes
  // an otherwise identical candidate a different one.
  bool operator==(const Candidate& o) const {
    return m_name == o.m_name && m_protocol == o.m_protocol && m_address == o.m_address &&
           m_username == o.m_username && m_password == o.m_password && m_type == o.m_type &&
           m_generation == o.m_generation;
  }
  bool operator!=(const Candidate& o) const { return !(*this == o); }

 private:
  std::string m_name;
  std::string m_protocol;
  talk_base::SocketAddress m_address;
  // May be negative: the candidate signal casts it to unsigned and back, so -1 travels as
  // 0xFFFFFFFF.
  int32_t m_preference = 0;
  std::string m_username;
  std::string m_password;
  // Takes part in equality but is not carried by the signal, so a candidate read from one has an
  // empty type until it is set.
  std::string m_type;
  std::string m_networkName;
  uint32_t m_generation = 0;
};

}  // namespace mevo
