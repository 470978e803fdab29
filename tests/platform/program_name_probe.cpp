// Started by the program-name test from a copy of itself: says "ready", waits until the test
// has removed its file, then prints the program's name as the message boxes would show it.
#include <unistd.h>

#include <cstdio>

#include "platform/program_info.h"

int main(int argc, char** argv) {
  if (argc < 1) {
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < 500 && access(argv[0], F_OK) == 0; ++i) {
    usleep(10000);
  }
  std::printf("%s\n", ProgramName());
  return 0;
}
