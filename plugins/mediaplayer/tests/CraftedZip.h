// Hand-made ZIP archives for the title package tests: every byte as the
// test says, so names, sizes and counts can be as hostile as a crafted
// package makes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace crafted_zip {

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void Le16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Le32(std::string& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

// A ZIP archive of stored entries, written byte by byte so that any name,
// hostile ones included, goes in exactly as given (no UTF-8 flag). An entry
// named in `declared` states that size as its unpacked size instead of its
// own, in its local header and in the central directory alike, as a crafted
// package would (the stored size stays true, so the archive still opens).
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                             const std::map<std::string, uint32_t>& declared = {}) {
  std::string body, central;
  for (const auto& [name, data] : entries) {
    const auto lie = declared.find(name);
    const uint32_t size = lie != declared.end() ? lie->second : static_cast<uint32_t>(data.size());
    const uint32_t offset = static_cast<uint32_t>(body.size());
    const uint32_t crc = Crc32(data);
    body += "PK\x03\x04";
    Le16(body, 20);  // version needed
    Le16(body, 0);   // flags
    Le16(body, 0);   // stored
    Le16(body, 0);   // time
    Le16(body, 0x21);  // date
    Le32(body, crc);
    Le32(body, static_cast<uint32_t>(data.size()));
    Le32(body, size);
    Le16(body, static_cast<uint32_t>(name.size()));
    Le16(body, 0);
    body += name + data;

    central += "PK\x01\x02";
    Le16(central, 20);  // made by
    Le16(central, 20);
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0);
    Le16(central, 0x21);
    Le32(central, crc);
    Le32(central, static_cast<uint32_t>(data.size()));
    Le32(central, size);
    Le16(central, static_cast<uint32_t>(name.size()));
    Le16(central, 0);  // extra
    Le16(central, 0);  // comment
    Le16(central, 0);  // disk
    Le16(central, 0);  // internal attributes
    Le32(central, 0);  // external attributes
    Le32(central, offset);
    central += name;
  }
  std::string out = body + central;
  out += "PK\x05\x06";
  Le16(out, 0);
  Le16(out, 0);
  Le16(out, static_cast<uint32_t>(entries.size()));
  Le16(out, static_cast<uint32_t>(entries.size()));
  Le32(out, static_cast<uint32_t>(central.size()));
  Le32(out, static_cast<uint32_t>(body.size()));
  Le16(out, 0);
  return out;
}

// A package whose config.txt is `config` and whose other entries, one byte
// each in the archive, claim more than `bytes` unpacked in all.
inline std::string ClaimingMoreThan(std::uintmax_t bytes, const std::string& config) {
  constexpr uint32_t kClaim = 0xFFFFFF00u;
  std::vector<std::pair<std::string, std::string>> entries{{"config.txt", config}};
  std::map<std::string, uint32_t> declared;
  for (std::uintmax_t claimed = 0, i = 0; claimed <= bytes; claimed += kClaim, ++i) {
    const std::string name = "part" + std::to_string(i) + ".bin";
    entries.emplace_back(name, "x");
    declared[name] = kClaim;
  }
  return StoredZip(entries, declared);
}

// What the data root's disk can spare for an unpack: its free space less 1 GiB.
inline std::uintmax_t Spare(const std::string& folder) {
  const std::uintmax_t available = std::filesystem::space(folder).available;
  return available > (std::uintmax_t{1} << 30) ? available - (std::uintmax_t{1} << 30) : 0;
}

}  // namespace crafted_zip
