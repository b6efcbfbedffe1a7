#pragma once
// The service as the service control manager sees it.

#include <windows.h>

#include <chrono>

#include "common/result.h"

namespace quorvane {

inline constexpr const wchar_t* SERVICE_NAME = L"QuorvaneHelperService";

// The values of one SetServiceStatus call, in the order of SERVICE_STATUS.
struct StatusReport {
  DWORD service_type = SERVICE_WIN32_OWN_PROCESS;
  DWORD current_state = 0;
  DWORD controls_accepted = 0;
  DWORD win32_exit_code = 0;
  DWORD service_specific_exit_code = 0;
  DWORD checkpoint = 0;
  std::chrono::milliseconds wait_hint{0};
};

StatusReport running_report();
StatusReport stop_pending_report();
StatusReport stopped_report(DWORD win32_exit_code = 0);

Status report_status(SERVICE_STATUS_HANDLE handle, const StatusReport& report);

void WINAPI service_main(DWORD argc, LPWSTR* argv);

DWORD WINAPI control_handler(DWORD control, DWORD event_type, LPVOID event_data, LPVOID context);

// Process entry: hands the main thread to the service control dispatcher.
int run_service_process();

}  // namespace quorvane
