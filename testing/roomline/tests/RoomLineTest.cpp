// The roomline program: wire texts in, fields and fragments out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Runs roomline with `args` on `input`; its standard output.
std::string RunRoomLine(const std::string& args, const std::string& input) {
  // mkdtemp fills in the X's in place. An empty result stands for a run that could not be set up.
  char dir[] = "/tmp/roomlineXXXXXX";
  if (!::mkdtemp(dir)) return "";
  const std::string in = std::string(dir) + "/in";
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // program opens it.
  std::ofstream(in, std::ios::binary) << input;
  // The shell splits `args` into words, and standard error is joined in so that the usage text can
  // be checked too.
  FILE* p = ::popen((std::string(ROOMLINE_PROGRAM) + " " + args + " < " + in + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  // A failed popen skips the loop and gives an empty string.
  for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (p) ::pclose(p);
  // rmdir removes only an empty directory, so the file goes first.
  std::remove(in.c_str());
  ::rmdir(dir);
  return out;
}

// The example as UTF-8 (the program's input), with a media tag and T1.
const std::string kWire =
    "#<FMT_HEAD Bold=0 Italic=0 Underline=0 FontColor=0 FontSize=10 FontName=\xE5\xAE\x8B\xE4\xBD\x93 SendUIN=801 "
    "ReceiveUIN=0 IsStealth=0 Action=&\xE6\x97\xA0\xE5\x8A\xA8\xE4\xBD\x9C&\\FMT_END#>hi<EMBED SRC=mms://a.b/c "
    "AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE ALIGN=\"ABSBOTTOM\"></EMBED>";

TEST(RoomLine, PrintsFieldsThenTheFragment) {
  std::string out = RunRoomLine("--own 5", kWire + "\n");
  const size_t nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, nl),
            "bold=0 italic=0 underline=0 colour=0 size=10 face=[\xE5\xAE\x8B\xE4\xBD\x93 ] private=0 sender=801 "
            "receiver=0 action=[] text=[hi<EMBED SRC=mms://a.b/c AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE "
            "ALIGN=\"ABSBOTTOM\"></EMBED>]");
  // Blocked by default: "该媒体已屏蔽" in UTF-8.
  EXPECT_NE(out.find(">hi\xE8\xAF\xA5\xE5\xAA\x92\xE4\xBD\x93\xE5\xB7\xB2\xE5\xB1\x8F\xE8\x94\xBD </font></div>\n"),
            std::string::npos)
      << out;

  // The text has receiver 0 and is public, so this switch alone turns the notice back into a link.
  out = RunRoomLine("--own 5 --block-public 0", kWire + "\n");
  EXPECT_NE(out.find(">hi<a href=\"mms://a.b/c\">mms://a.b/c</a> </font></div>\n"), std::string::npos) << out;

  // The input ends in CR LF here; the program drops the CR before it parses the line.
  out = RunRoomLine("--stage --block-private 0", kWire + "\r\n");
  EXPECT_NE(out.find("color:#FFFFFF\">hi"), std::string::npos) << out;

  // A missing value and one out of range both end in the usage text before any input is read.
  EXPECT_NE(RunRoomLine("--own", "").find("usage: roomline"), std::string::npos);
  EXPECT_NE(RunRoomLine("--block-public 2", "").find("usage: roomline"), std::string::npos);
}

}  // namespace
