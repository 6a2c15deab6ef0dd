/*
 * Checks that an 8-byte machine id is written to and read back from its file byte for byte, and
 * that a failed read reports false without touching the caller's buffer. The tests look at the
 * file directly as well, through the scratch folder's Get and Put.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "client/core/MachineId.h"
#include "client/core/tests/TextModeFileTestFolder.h"

namespace {

using MachineIdTest = ScratchProgramFolder;

const char kIdFile[] = "xdg/talvo/system/config/pcmac.db";

TEST_F(MachineIdTest, EveryByteValueRoundTrips) {
  // 0x0A, 0x0D and 0x1A would suffer in a text-mode file, and 0x00 would end a C string early.
  const uint8_t id[8] = {0x20, 0x09, 0x0A, 0x0D, 0x00, 0x1A, 0xFF, 0x5C};
  ASSERT_TRUE(WriteMachineId(id, 8));
  EXPECT_EQ(Get(kIdFile), std::string(reinterpret_cast<const char*>(id), 8));
  uint8_t back[8] = {};
  ASSERT_TRUE(ReadMachineId(back, 8));
  EXPECT_EQ(std::memcmp(back, id, 8), 0);
}

TEST_F(MachineIdTest, WrongLengthOrMissingFileFailsAndLeavesOutputUntouched) {
  uint8_t out[8];
  std::memset(out, 0xAB, sizeof out);
  EXPECT_FALSE(ReadMachineId(out, 8));
  // Nine, seven and zero bytes: a file that is too long fails just like a short one.
  for (const char* content : {"123456789", "1234567", ""}) {
    Put(kIdFile, content);
    EXPECT_FALSE(ReadMachineId(out, 8)) << content;
  }
  for (uint8_t b : out) EXPECT_EQ(b, 0xAB);
}

}  // namespace
