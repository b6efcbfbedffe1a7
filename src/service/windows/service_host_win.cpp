/*
 * Runs the process as a Windows service. run_service_process hands the main thread to the
 * dispatcher, which calls service_main; service_main builds a Runtime and blocks on run_service.
 * run_service registers control_handler with a state that holds the shutdown sender and the status
 * handle, reports running, runs the hub with the shutdown receiver, then reports stopped.
 * control_handler passes each control to handle_control, with actions that report stop pending or
 * run the watchdog's preshutdown pass.
 */
#include "service/windows/service_host_win.h"

#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <memory>

#include "service/hub/hub_server.h"
#include "service/runtime/runtime.h"
#include "service/windows/control_handler.h"
#include "service/windows/service_backend_win.h"
#include "watchdog/watchdog.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;

// Binds handle_control's two side effects to this service's status reporting and to the watchdog.
class ServiceControlActions final : public ControlActions {
 public:
  void report_stop_pending(StatusHandle handle) override {
    (void)report_status(static_cast<SERVICE_STATUS_HANDLE>(handle), stop_pending_report());
  }
  void preshutdown_pass() override { watchdog_on_preshutdown(); }
};

asio::awaitable<void> run_service(Runtime& runtime) {
  ShutdownSignal signal = ShutdownSignal::create();
  auto status_cell = std::make_shared<StatusHandleCell>();

  // The registration owns the state for the rest of the process: the dispatcher may still call
  // the handler after the body has ended, so it is never freed.
  auto state = std::make_unique<ControlHandlerState>();
  state->status_cell = status_cell;
  state->shutdown_slot.emplace(std::move(signal.sender));

  const SERVICE_STATUS_HANDLE handle =
      RegisterServiceCtrlHandlerExW(SERVICE_NAME, &control_handler, state.get());
  if (handle == nullptr) co_return;  // `state`, and with it the sender, is destroyed
  state.release();

  status_cell->set(handle);
  // If the service control manager rejects the running report, the body ends without serving and
  // without reporting stopped.
  if (!report_status(handle, running_report())) co_return;

  ServiceBackend backend;
  HubContext context{backend, runtime.blocking_pool()};
  // A BindError means the hub could not bind its control API; no value means the hub ran until it
  // finished.
  const std::optional<BindError> bind_error = co_await run_hub(std::move(signal.receiver), context);
  if (bind_error) {
    // Without its control API the service cannot serve; the exit code tells the service
    // control manager (and its recovery options) why.
    std::fprintf(stderr, "%s\n", bind_error->message.c_str());
    std::fflush(stderr);
    (void)report_status(handle, stopped_report(bind_error->error.code));
    co_return;
  }
  (void)report_status(handle, stopped_report());
}

}  // namespace

StatusReport running_report() {
  StatusReport report;
  report.current_state = SERVICE_RUNNING;
  report.controls_accepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN;
  return report;
}

StatusReport stop_pending_report() {
  StatusReport report;
  report.current_state = SERVICE_STOP_PENDING;
  // The hint gives the service control manager 5000 ms for the stop before it expects a further
  // update.
  report.wait_hint = std::chrono::milliseconds(5000);
  return report;
}

StatusReport stopped_report(DWORD win32_exit_code) {
  StatusReport report;
  report.current_state = SERVICE_STOPPED;
  report.win32_exit_code = win32_exit_code;
  return report;
}

Status report_status(SERVICE_STATUS_HANDLE handle, const StatusReport& report) {
  SERVICE_STATUS status{report.service_type,
                        report.current_state,
                        report.controls_accepted,
                        report.win32_exit_code,
                        report.service_specific_exit_code,
                        report.checkpoint,
                        static_cast<DWORD>(report.wait_hint.count())};
  // Failure yields the thread's last error; in this file only run_service's running report acts on
  // it.
  if (!SetServiceStatus(handle, &status)) return OsError{GetLastError()};
  return success();
}

// Event type and data are unused; the context is the state that run_service registered and then
// released, so it is still alive here.
DWORD WINAPI control_handler(DWORD control, DWORD, LPVOID, LPVOID context) {
  ServiceControlActions actions;
  return handle_control(control, *static_cast<ControlHandlerState*>(context), actions);
}

void WINAPI service_main(DWORD, LPWSTR*) {
  // Start parameters are accepted and ignored: the service has no configuration.
  std::unique_ptr<Runtime> runtime = Runtime::create();
  if (!runtime) return;
  runtime->block_on(run_service(*runtime));
  runtime->shutdown();
}

int run_service_process() {
  SERVICE_TABLE_ENTRYW dispatcher_table[] = {
      {const_cast<LPWSTR>(SERVICE_NAME), &service_main},
      {nullptr, nullptr},
  };
  // Blocks until the service has stopped; a start from a console instead of from the service
  // control manager makes this call fail.
  if (StartServiceCtrlDispatcherW(dispatcher_table)) return 0;
  const OsError error{GetLastError()};
  std::fprintf(stderr,
               "Error: cannot connect to the service control manager; this program runs only as "
               "the Windows service %ls: %s\n",
               SERVICE_NAME, describe(error).c_str());
  return 1;
}

}  // namespace quorvane
