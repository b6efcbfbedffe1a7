// service-status NAME: prints what the service control manager reports for a service, including
// the accepted controls, which Wine's sc does not show:
//   state=4 controls=0x101 win32_exit=0 service_exit=0
// service-status --pid NAME: prints only the service's process id.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool pid_only = argc == 3 && std::wcscmp(argv[1], L"--pid") == 0;
  if (argc != 2 && !pid_only) {
    std::fputs("usage: service-status [--pid] NAME\n", stderr);
    return 2;
  }
  const wchar_t* name = argv[argc - 1];
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return 3;
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
  if (!service) {
    CloseServiceHandle(manager);
    return 4;
  }
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  const BOOL ok = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                       reinterpret_cast<BYTE*>(&status), sizeof status, &needed);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (!ok) return 5;
  if (pid_only) {
    std::printf("%lu\n", status.dwProcessId);
    return 0;
  }
  std::printf("state=%lu controls=0x%lx win32_exit=%lu service_exit=%lu\n", status.dwCurrentState,
              status.dwControlsAccepted, status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
  return 0;
}
