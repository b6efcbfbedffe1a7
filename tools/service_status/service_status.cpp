// service-status NAME: prints what the service control manager reports for a service, including
// the accepted controls, which Wine's sc does not show:
//   state=4 controls=0x101 win32_exit=0 service_exit=0
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: service-status NAME\n", stderr);
    return 2;
  }
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return 3;
  SC_HANDLE service = OpenServiceW(manager, argv[1], SERVICE_QUERY_STATUS);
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
  std::printf("state=%lu controls=0x%lx win32_exit=%lu service_exit=%lu\n", status.dwCurrentState,
              status.dwControlsAccepted, status.dwWin32ExitCode, status.dwServiceSpecificExitCode);
  return 0;
}
