// The HandlerEx the service registers, called directly as the service control manager would
// (Wine drops handler results and never sends pre-shutdown, so this is where they are checked).
#include <gtest/gtest.h>

#include "service/windows/control_handler.h"
#include "service/windows/service_host_win.h"

namespace quorvane {
namespace {

TEST(ControlHandlerWin, AnswersAsTheServiceControlManagerExpects) {
  auto signal = ShutdownSignal::create();
  ControlHandlerState state;
  state.status_cell = std::make_shared<StatusHandleCell>();  // no handle yet: no report is sent
  state.shutdown_slot.emplace(std::move(signal.sender));
  int fired = 0;
  signal.receiver.on_fired([&] { ++fired; });

  EXPECT_EQ(control_handler(SERVICE_CONTROL_INTERROGATE, 0, nullptr, &state), NO_ERROR);
  EXPECT_EQ(control_handler(SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON, nullptr, &state),
            ERROR_CALL_NOT_IMPLEMENTED);
  EXPECT_EQ(control_handler(SERVICE_CONTROL_POWEREVENT, 0, nullptr, &state),
            ERROR_CALL_NOT_IMPLEMENTED);
  EXPECT_EQ(control_handler(200, 0, nullptr, &state), ERROR_CALL_NOT_IMPLEMENTED);
  EXPECT_EQ(fired, 0);

  EXPECT_EQ(control_handler(SERVICE_CONTROL_STOP, 0, nullptr, &state), NO_ERROR);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(control_handler(SERVICE_CONTROL_PRESHUTDOWN, 0, nullptr, &state), NO_ERROR);
  EXPECT_EQ(fired, 1) << "the signal is sent once";
}

TEST(ControlHandlerWin, ReportsCarryTheFixedValues) {
  const StatusReport running = running_report();
  EXPECT_EQ(running.service_type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(running.current_state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(running.controls_accepted, 0x101u);
  const StatusReport pending = stop_pending_report();
  EXPECT_EQ(pending.current_state, static_cast<DWORD>(SERVICE_STOP_PENDING));
  EXPECT_EQ(pending.controls_accepted, 0u);
  EXPECT_EQ(pending.wait_hint.count(), 5000);
  EXPECT_EQ(stopped_report().win32_exit_code, 0u);
  // A failed SetServiceStatus is a value carrying the Windows error, not an exception.
  const Status failed = report_status(nullptr, running);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().code, 0u);
}

}  // namespace
}  // namespace quorvane
