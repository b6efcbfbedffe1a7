// A stand-in for the proxy engine: takes one argument, reports it on standard error and keeps
// running until it is ended, as a real core does.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: demo-core ARG\n", stderr);
    return 2;
  }
  std::fwprintf(stderr, L"demo core started: %ls\n", argv[1]);
  std::fflush(stderr);
  Sleep(INFINITE);
  return 0;
}
