// windriver: drives a program's windows by hand through its window driver.
//
//   windriver SOCKET [COMMAND]
//
// With a command it runs that one; without, one per line of standard input.
// Each answer is printed as the program gives it (data lines, then "ok ..."
// or "error ..."). Exit code 0 when every command answered "ok", 1 otherwise,
// 2 for bad arguments or no driver.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "testing/windriver/WinDriverClient.h"

namespace {

bool RunOne(windriver::WinDriverClient& driver, const std::string& line) {
  std::string value;
  std::vector<std::string> lines;
  const bool ok = driver.Command(line, &value, &lines);
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  if (ok)
    std::printf("ok %s\n", windriver::WinDriverClient::Escape(value).c_str());
  else
    std::printf("error %s\n", driver.LastError().c_str());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: windriver SOCKET [COMMAND]\n");
    return 2;
  }
  windriver::WinDriverClient driver;
  if (!driver.Connect(argv[1], 5000)) {
    std::fprintf(stderr, "windriver: %s\n", driver.LastError().c_str());
    return 2;
  }
  if (argc > 2) {
    std::string line = argv[2];
    for (int i = 3; i < argc; ++i) line += std::string(" ") + argv[i];
    return RunOne(driver, line) ? 0 : 1;
  }
  bool all = true;
  std::string line;
  while (std::getline(std::cin, line)) all = RunOne(driver, line) && all;
  return all ? 0 : 1;
}
