#include "service/windows/control_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Records what the handler did, in order.
class RecordingActions final : public ControlActions {
 public:
  std::vector<std::string> log;
  void report_stop_pending(StatusHandle handle) override {
    log.push_back("stop-pending@" + std::to_string(reinterpret_cast<std::uintptr_t>(handle)));
  }
  void preshutdown_pass() override { log.push_back("preshutdown-pass"); }
};

// The members the signal's callback touches are declared before the state that may still fire
// it when the harness is destroyed (an unsent sender fires on destruction).
struct Harness {
  ShutdownSignal signal = ShutdownSignal::create();
  RecordingActions actions;
  int signals = 0;
  ControlHandlerState state;

  explicit Harness(bool handle_set) {
    state.status_cell = std::make_shared<StatusHandleCell>();
    if (handle_set) state.status_cell->set(reinterpret_cast<StatusHandle>(0x42));
    state.shutdown_slot.emplace(std::move(signal.sender));
    signal.receiver.on_fired([this] {
      ++signals;
      actions.log.push_back("signal");
    });
  }
  std::uint32_t send(std::uint32_t code) { return handle_control(code, state, actions); }
};

TEST(ControlHandler, CodesItDoesNotActOnAreNotImplementedAndChangeNothing) {
  // Pause, continue, shutdown, paramchange, netbind*, device, hardware profile, power, session
  // change, time change, trigger event, user-defined 128-255 and codes Windows does not define.
  const std::uint32_t codes[] = {2,    3,    5,    6,   7,   8,   9, 10,   0x0B, 0x0C, 0x0D,
                                 0x0E, 0x10, 0x20, 128, 200, 255, 0, 0x11, 0x40, 256,  0xFFFFFFFF};
  Harness h(true);
  for (const std::uint32_t code : codes)
    EXPECT_EQ(h.send(code), RESULT_CALL_NOT_IMPLEMENTED) << "code " << code;
  EXPECT_TRUE(h.actions.log.empty());
  EXPECT_TRUE(h.state.shutdown_slot.has_value());
}

TEST(ControlHandler, InterrogateAnswersWithoutAReport) {
  Harness h(true);
  EXPECT_EQ(h.send(CONTROL_INTERROGATE), RESULT_NO_ERROR);
  EXPECT_TRUE(h.actions.log.empty());
}

TEST(ControlHandler, StopAndPreshutdownSequences) {
  struct Case {
    const char* name;
    bool handle_set;
    std::vector<std::uint32_t> codes;
    std::vector<std::string> expected;
  } cases[] = {
      {"stop", true, {CONTROL_STOP}, {"stop-pending@66", "signal"}},
      {"stop before the handle is set", false, {CONTROL_STOP}, {"signal"}},
      {"a second stop only reports",
       true,
       {CONTROL_STOP, CONTROL_STOP},
       {"stop-pending@66", "signal", "stop-pending@66"}},
      {"pre-shutdown runs the pass before the stop sequence",
       true,
       {CONTROL_PRESHUTDOWN},
       {"preshutdown-pass", "stop-pending@66", "signal"}},
      {"pre-shutdown after a stop sends no second signal",
       true,
       {CONTROL_STOP, CONTROL_PRESHUTDOWN},
       {"stop-pending@66", "signal", "preshutdown-pass", "stop-pending@66"}},
  };
  for (const auto& c : cases) {
    Harness h(c.handle_set);
    for (const std::uint32_t code : c.codes) EXPECT_EQ(h.send(code), RESULT_NO_ERROR) << c.name;
    EXPECT_EQ(h.actions.log, c.expected) << c.name;
    EXPECT_EQ(h.signals, 1) << c.name;
    EXPECT_FALSE(h.state.shutdown_slot.has_value()) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
