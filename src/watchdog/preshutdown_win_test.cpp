// The watchdog's passes on the real environment: the registry of the prefix's user, the session
// files of a test data directory, the stand-in GUI as the GUI and a real port probe. Wine never
// delivers pre-shutdown, so that pass is driven here in-process.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/utf.h"
#include "watchdog/decision.h"
#include "watchdog/pending_slot.h"
#include "watchdog/scripted_env.h"
#include "watchdog/system_env.h"
#include "watchdog/watchdog.h"
#include "watchdog/watchdog_test_support_win.h"

namespace quorvane {
namespace {

using testing::internet_setting;
using testing::LogTail;
using testing::StandInGui;

constexpr std::uint16_t kGuiPort = 47993;
const std::wstring kGuiProxy = L"127.0.0.1:47993";

class RealPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    program_data_ = testing::use_test_program_data();
    sid_ = testing::own_sid();
    remove_observation(sid_);
    pending_slot().clear();
  }
  void TearDown() override {
    testing::set_internet_setting(L"ProxyEnable", REG_DWORD, {0, 0, 0, 0});
    DeleteFileW((testing::data_dir() + L"\\proxy_owner.json").c_str());
    remove_observation(sid_);
    pending_slot().clear();
  }

  // A GUI of this user that set the system proxy to its listener on kGuiPort.
  std::wstring gui_arguments() const {
    return L"--program-data \"" + program_data_ + L"\" --set-proxy --listen --port " +
           std::to_wstring(kGuiPort);
  }
  Verdict evaluate() {
    return testing::run_to_end(evaluate_residue(system_env(), Trigger::Periodic));
  }
  bool proxy_enabled() { return decode_proxy_enable(internet_setting(L"ProxyEnable")); }

  std::wstring program_data_;
  std::string sid_;
};

TEST_F(RealPasses, PreshutdownCleansTheProxyOfARunningGuiAtOnceWithDirect) {
  StandInGui gui(gui_arguments());
  ASSERT_TRUE(gui.ready());
  ASSERT_TRUE(proxy_enabled());
  const LogTail log;

  watchdog_on_preshutdown();

  EXPECT_FALSE(proxy_enabled());
  EXPECT_EQ(internet_setting(L"ProxyServer")->type, static_cast<DWORD>(REG_SZ));
  EXPECT_FALSE(testing::read_whole_file(testing::data_dir() + L"\\proxy_owner.json"));
  const std::string pid = std::to_string(gui.pid());
  const std::string text = log.text();
  EXPECT_NE(text.find("\t[watchdog] observed alive: sid=" + sid_ + " pid=" + pid +
                      " proxy=127.0.0.1:47993\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t[watchdog] cleaned ProxyEnable=0 (direct): observed alive "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ms ago pid=" + pid + "\n"), std::string::npos) << text;
}

TEST_F(RealPasses, PreshutdownWithoutObservationOnlyReportsIt) {
  testing::set_internet_setting(L"ProxyEnable", REG_DWORD, {1, 0, 0, 0});
  const LogTail log;
  watchdog_on_preshutdown();
  EXPECT_TRUE(proxy_enabled());
  EXPECT_NE(log.text().find("\t[watchdog] bail(Shutdown): no-prior-observation\n"),
            std::string::npos)
      << log.text();
}

// A Periodic evaluation sees the GUI alive, then, once it died, suspects residue; a stranger
// listening on the GUI's port makes it an alien owner instead.
TEST_F(RealPasses, PeriodicEvaluationFollowsTheGuiAndThePort) {
  {
    StandInGui gui(gui_arguments());
    ASSERT_TRUE(gui.ready());
    EXPECT_EQ(evaluate(), Verdict(Bail{bail_reason::GUI_ALIVE}));
    ASSERT_TRUE(find_observation(sid_));
    EXPECT_EQ(find_observation(sid_)->port, kGuiPort);
  }  // killed: lock, listener and handles gone, the proxy setting left behind
  EXPECT_EQ(evaluate(), Verdict(Pending{}));
  EXPECT_EQ(pending_slot().current()->proxy_server, utf16_to_utf8(kGuiProxy));

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor stranger(io,
                                          {boost::asio::ip::make_address("127.0.0.1"), kGuiPort});
  EXPECT_EQ(evaluate(), Verdict(Bail{bail_reason::ALIEN_OWNER}));
  EXPECT_FALSE(find_observation(sid_));
  EXPECT_TRUE(proxy_enabled());
}

}  // namespace
}  // namespace quorvane
