/*
 * Exercises start_core, stop_core and core_alive against a real demo core child process, reading
 * what the core reports through the log ring. Each test marks the ring, starts a core whose
 * argument is a small script of steps, then waits for the core's banner and the lines after it.
 * Other checks list this process's child processes in a toolhelp snapshot, read exit codes through
 * process handles, and look at inherited handles, the environment and the current directory.
 */
#include "service/hub/launcher.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "service/hub/core_digest.h"
#include "service/hub/launcher_refusal.h"
#include "service/hub/launcher_test_support_win.h"
#include "service/hub/log_ring.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using Lines = std::vector<std::string>;

// The core slot is process-wide: every test leaves it empty.
class Launcher : public ::testing::Test {
 protected:
  // stop_core runs even when a test fails partway, so a core left running cannot show up in a
  // later test's child count.
  void TearDown() override { stop_core(); }

  // Starts the demo core with `arg` and waits for its first line.
  Banner launch(const std::string& arg) {
    // The mark is taken before the start, so the banner found can only come from this launch and
    // not from an earlier core.
    const RingMark mark = mark_ring();
    EXPECT_EQ(start_core({demo_core_path(), arg}), "");
    const std::optional<Banner> banner = wait_for_banner(mark);
    EXPECT_TRUE(banner.has_value());
    // value_or avoids throwing when no banner came; the failure is already recorded, and callers
    // then fail on their own assertions.
    return banner.value_or(Banner{});
  }
};

// Demo cores that are children of this process and still run.
std::vector<DWORD> running_demo_cores() {
  std::vector<DWORD> pids;
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  // dwSize must be set before Process32FirstW, which needs to know the size of the entry it fills.
  entry.dwSize = sizeof(entry);
  for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // Matching both the parent pid and the image name, case-insensitively, keeps cores started by
    // other processes and this process's other children out of the list.
    if (entry.th32ParentProcessID == GetCurrentProcessId() &&
        _wcsicmp(entry.szExeFile, L"demo-core.exe") == 0) {
      pids.push_back(entry.th32ProcessID);
    }
  }
  return pids;
}

// Eight threads run eight steps each, and (caller + i) % 4 == 3 makes a quarter of the steps
// stops. For example, caller 0 stops at i = 3 and 7, and caller 3 stops at i = 0 and 4, so starts
// and stops overlap across threads. An unrecorded running core would make the final child count
// exceed what core_alive reports.
TEST_F(Launcher, OverlappingStartsAndStopsLeaveNoCoreWithoutARecord) {
  ASSERT_EQ(running_demo_cores(), std::vector<DWORD>{}) << "cores left by earlier tests";
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 8; ++caller) {
    callers.emplace_back([caller] {
      for (int i = 0; i < 8; ++i) {
        if ((caller + i) % 4 == 3) {
          EXPECT_EQ(stop_core(), "");
        } else {
          EXPECT_EQ(start_core({demo_core_path(), "overlap"}), "");
        }
        // Called only to interleave its lock and its record reset with the other threads; its
        // answer changes as they act, so it is not checked.
        core_alive();
      }
    });
  }
  for (auto& caller : callers) caller.join();
  // Once the threads are joined, the running children must match the record: one if core_alive
  // sees the recorded core, none otherwise.
  EXPECT_EQ(running_demo_cores().size(), core_alive() ? 1u : 0u);
  EXPECT_EQ(stop_core(), "");
  EXPECT_EQ(running_demo_cores(), std::vector<DWORD>{});
}

// Each case must be refused with the message built from the digest the launcher saw: empty when
// the file cannot be opened, otherwise the file's real digest. A refusal must leave the running
// core alive and on record, and must add nothing to the ring.
TEST_F(Launcher, RefusesAnyOtherFileAndLeavesTheRunningCoreAlone) {
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("abc.exe"), "abc"));
  struct Case {
    std::string path;
    std::string digest;
  } cases[] = {
      {dir.file("missing.exe"), ""},
      {dir.path(), ""},  // a folder cannot be read
      {dir.file("abc.exe"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {impostor_core_path(), digest_file(impostor_core_path())},
  };
  // The impostor's digest must be a full 64 characters and differ from the allowed one; otherwise
  // this case would not test a readable but wrong file.
  ASSERT_EQ(cases[3].digest.size(), 64u);
  ASSERT_NE(cases[3].digest, ALLOWED_CORE_DIGEST);

  const Banner running = launch("keep running");
  const UniqueHandle process = open_process(running.pid);
  ASSERT_TRUE(process);
  const Lines ring_before = log_snapshot();

  for (const auto& c : cases) {
    EXPECT_EQ(start_core({c.path, "x"}), refusal_message(c.digest, ALLOWED_CORE_DIGEST)) << c.path;
  }
  // WAIT_TIMEOUT on a zero-length wait means the kept core is still running.
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(core_alive());
  EXPECT_EQ(log_snapshot(), ring_before) << "a refusal logs nothing";
}

TEST_F(Launcher, ASecondStartEndsTheFirstCoreBeforeTheNewOneRuns) {
  const Banner first = launch("first");
  const UniqueHandle first_process = open_process(first.pid);
  ASSERT_TRUE(first_process);

  const RingMark mark = mark_ring();
  // report-exit: hands the new core the old core's pid, so the new core's first line after the
  // banner tells what state it found the old core in.
  ASSERT_EQ(start_core({demo_core_path(), "report-exit:" + std::to_string(first.pid)}), "");
  // The wait uses a zero timeout right after start_core returns, so the old core must already be
  // over and not merely asked to end.
  EXPECT_EQ(WaitForSingleObject(first_process.get(), 0), WAIT_OBJECT_0)
      << "the old core has ended by the time start returns";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(first_process.get(), &code));
  // This is the same code 1 that the stop test expects from a core the launcher ended, as opposed
  // to a code the core chooses with exit:.
  EXPECT_EQ(code, 1u);

  // For example, a first pid of 4321 gives the expected line "pid 4321 exit 1".
  const std::string seen = "pid " + std::to_string(first.pid) + " exit 1";
  const Lines lines =
      wait_for_lines(mark, [&](const Lines& l) { return !lines_after_banner(l).empty(); });
  EXPECT_EQ(lines_after_banner(lines), Lines{seen}) << "the new core found the old one ended";
  EXPECT_TRUE(core_alive());
}

// Each argument must come back byte for byte, both as the C runtime parses it and as
// CommandLineToArgvW parses it. The cases include empty text, whitespace, quotes, and runs of
// backslashes before a quote or at the end.
TEST_F(Launcher, TheArgumentReachesTheCoreUnchanged) {
  const std::string args[] = {
      "",
      "plain",
      "two words",
      "tab\tseparated",
      R"(say "hi")",
      R"(C:\my dir\)",
      R"(C:\dir\)",
      R"(a\\"b c)",
      R"(\\\)",
      R"(" \)",
      "\xE2\x82\xAC \xF0\x9F\x98\x80",
  };
  for (const std::string& arg : args) {
    const Banner banner = launch(arg);
    // Hex between angle brackets keeps whitespace and quotes from blurring the comparison; the
    // empty argument is expected as "<" + hex_of("") + ">".
    const std::string expected = "<" + hex_of(arg) + ">";
    EXPECT_EQ(banner.crt, expected) << "C runtime, for [" << arg << "]";
    EXPECT_EQ(banner.shell, expected) << "CommandLineToArgvW, for [" << arg << "]";
  }
}

// The core writes the given bytes to standard error and then exits with 0. The reader must split
// lines on LF, drop a CR that comes right before the LF, log an empty line for each empty one, and
// keep a final line that has no LF.
TEST_F(Launcher, EachStandardErrorLineBecomesOneRingEntry) {
  struct Case {
    std::string stream_hex;
    Lines lines;
  } cases[] = {
      {hex_of("a\r\nb\nc"), {"a", "b", "c"}},
      {hex_of("\n\r\nlast\n"), {"", "", "last"}},
      // A write of no bytes in the middle of a line is not the end of the stream.
      {hex_of("one") + ";stderr-hex:;stderr-hex:" + hex_of("\ntwo\n"), {"one", "two"}},
  };
  for (const auto& c : cases) {
    const RingMark mark = mark_ring();
    ASSERT_EQ(start_core({demo_core_path(), "stderr-hex:" + c.stream_hex + ";exit:0"}), "");
    // Waiting for the core to end first means every byte it wrote is already in the pipe; the ring
    // wait then only waits for the reader to catch up.
    ASSERT_TRUE(wait_until_core_alive_is_false());
    const Lines lines = wait_for_lines(
        mark, [&](const Lines& l) { return lines_after_banner(l).size() >= c.lines.size(); });
    EXPECT_EQ(lines_after_banner(lines), c.lines) << c.stream_hex;
  }
}

// Only "before" may reach the ring: the line that is not valid UTF-8 stops the reading, so neither
// that line nor "after" is logged.
TEST_F(Launcher, AnInvalidUtf8LineEndsTheReading) {
  const RingMark mark = mark_ring();
  // The core exits only once its writes fail, i.e. once the reader has closed the pipe: a reader
  // that kept reading would keep the core running.
  const std::string arg =
      "stderr-hex:" + hex_of("before\n\xFF\xFE\nafter\n") + ";wait-stderr-closed;exit:0";
  ASSERT_EQ(start_core({demo_core_path(), arg}), "");
  // Because the core exits only once its writes fail, its end proves that the reader closed its
  // end of the pipe.
  ASSERT_TRUE(wait_until_core_alive_is_false());
  EXPECT_EQ(lines_after_banner(lines_since(mark)), Lines{"before"});
}

TEST_F(Launcher, StopEndsTheRecordedCoreAndIsHarmlessWithoutOne) {
  EXPECT_EQ(stop_core(), "");
  EXPECT_FALSE(core_alive());

  const Banner banner = launch("keep running");
  const UniqueHandle process = open_process(banner.pid);
  ASSERT_TRUE(process);
  EXPECT_TRUE(core_alive());
  EXPECT_EQ(stop_core(), "");
  // Code 1, rather than a code the core picked, shows that stop_core ended the core itself.
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0) << "stop waits for the end";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, 1u);
  EXPECT_FALSE(core_alive());
  // A second stop with nothing on record still answers with empty text.
  EXPECT_EQ(stop_core(), "");
}

// The core exits by itself with 5. Its record stays in the slot until core_alive sees the process
// has ended, reads the exit code and resets the record, so the second call must find the slot
// empty.
TEST_F(Launcher, ACoreThatEndedByItselfIsForgotten) {
  const Banner banner = launch("exit:5");
  const UniqueHandle process = open_process(banner.pid);
  ASSERT_TRUE(process);
  EXPECT_EQ(exit_code_once_ended(process.get()), 5u) << "ended by itself, not terminated";
  EXPECT_FALSE(core_alive());
  EXPECT_FALSE(core_alive());
  EXPECT_EQ(stop_core(), "");
}

// Stopping a record whose process has already ended must leave the exit code as it was: 7 stays 7.
TEST_F(Launcher, StopOfACoreThatEndedByItselfKeepsItsExitCode) {
  const Banner banner = launch("exit:7");
  const UniqueHandle process = open_process(banner.pid);
  ASSERT_TRUE(process);
  ASSERT_EQ(exit_code_once_ended(process.get()), 7u);
  EXPECT_EQ(stop_core(), "");
  EXPECT_FALSE(core_alive());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &code));
  EXPECT_EQ(code, 7u);
}

std::vector<std::string> own_environment() {
  wchar_t* block = GetEnvironmentStringsW();
  std::vector<std::string> entries;
  // The block is a series of NUL-terminated UTF-16 strings ended by an empty one, so the loop
  // stops at the first empty entry; each entry is copied as UTF-8 before the block is freed.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    entries.push_back(utf16_to_utf8(std::wstring_view(entry)));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

// The entries of a demo core's "env" line, as hex, in a canonical order.
std::vector<std::string> sorted_hex(const std::vector<std::string>& entries) {
  std::vector<std::string> hex;
  // Each entry is wrapped the same way as in the core's report, for example "A=1" becomes "<", its
  // hex and ">". Sorting removes any difference in order.
  for (const auto& entry : entries) hex.push_back("<" + hex_of(entry) + ">");
  std::sort(hex.begin(), hex.end());
  return hex;
}

std::vector<std::string> sorted_items(std::string_view list) {
  std::vector<std::string> items;
  // Splits the list on commas: "a,b," gives "a" and "b", because the loop ends once start reaches
  // the size, while ",a" gives "" and "a".
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    items.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  std::sort(items.begin(), items.end());
  return items;
}

std::string current_directory() {
  // With a zero size, the first call returns the length including the terminating NUL; the second
  // call returns the length without it, so the resize drops the NUL.
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  return utf16_to_utf8(directory);
}

// The core's env and cwd lines must match this process's environment and directory, including a
// variable with spaces and a non-ASCII letter. Both values are read and then restored before any
// assertion, so a failure cannot leave them changed.
TEST_F(Launcher, TheCoreSharesTheServiceEnvironmentAndDirectory) {
  ScratchDir dir;
  const std::string previous_directory = current_directory();
  ASSERT_TRUE(SetCurrentDirectoryW(to_wide(dir.path()).c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUORVANE_LAUNCH_TEST", L"with spaces \u00fc"));

  const RingMark mark = mark_ring();
  ASSERT_EQ(start_core({demo_core_path(), "env;cwd"}), "");
  const Lines lines =
      wait_for_lines(mark, [](const Lines& l) { return lines_after_banner(l).size() >= 2; });
  const std::vector<std::string> environment = own_environment();
  const std::string directory = current_directory();

  SetEnvironmentVariableW(L"QUORVANE_LAUNCH_TEST", nullptr);
  SetCurrentDirectoryW(to_wide(previous_directory).c_str());

  const Lines reported = lines_after_banner(lines);
  ASSERT_EQ(reported.size(), 2u);
  // Wine hands the block on in another order than Windows; the variables are what counts.
  ASSERT_EQ(reported[0].substr(0, 4), "env ");
  EXPECT_EQ(sorted_items(std::string_view(reported[0]).substr(4)), sorted_hex(environment));
  EXPECT_EQ(reported[1], "cwd " + directory);
}

// A path that is not a full path ending in ".exe" still names exactly the file digested: it
// counts from the current directory, with no search and no added extension.
TEST_F(Launcher, APathNamesTheSameFileForTheDigestAndTheLaunch) {
  ScratchDir dir;
  const std::string impostor = read_file(impostor_core_path());
  // The file without an extension holds the demo core and core.exe holds the impostor. A launch
  // that added .exe, or that digested a different file from the one it ran, would therefore show
  // up.
  ASSERT_TRUE(write_file(dir.file("core"), read_file(demo_core_path())));
  ASSERT_TRUE(write_file(dir.file("core.exe"), impostor));
  const std::string previous_directory = current_directory();
  ASSERT_TRUE(SetCurrentDirectoryW(to_wide(dir.path()).c_str()));

  const RingMark mark = mark_ring();
  const std::string reply = start_core({"core", "without extension"});
  // The wait runs only when the start was accepted, so a refusal fails at the assertions below
  // instead of waiting.
  const std::optional<Banner> banner = reply.empty() ? wait_for_banner(mark) : std::nullopt;
  const std::string impostor_reply = start_core({"core.exe", "x"});
  // cmd.exe is not in the scratch folder; without a search, the file cannot be opened and the
  // refusal carries an empty digest.
  const std::string searched_reply = start_core({"cmd.exe", "x"});  // only on the search path
  // The directory is restored before any assertion can end the test early.
  SetCurrentDirectoryW(to_wide(previous_directory).c_str());

  EXPECT_EQ(reply, "");
  ASSERT_TRUE(banner.has_value());
  EXPECT_EQ(banner->program, "demo core");
  EXPECT_EQ(impostor_reply,
            refusal_message(digest_file(dir.file("core.exe")), ALLOWED_CORE_DIGEST));
  EXPECT_EQ(searched_reply, refusal_message("", ALLOWED_CORE_DIGEST));
}

TEST_F(Launcher, AnInheritableHandleOutsideTheListStaysWithTheService) {
  // The write end of this pipe is inheritable but not among the handles the launcher passes on;
  // the core is told its numeric value and tries to write through it.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  const UniqueHandle leak_read(read);
  UniqueHandle leak_write(write);

  char value[32];
  std::snprintf(value, sizeof(value), "%llx", reinterpret_cast<unsigned long long>(write));
  const RingMark mark = mark_ring();
  ASSERT_EQ(start_core({demo_core_path(), std::string("write-handle:") + value + ";exit:0"}), "");
  // The core's report shows that its standard error, which is in the list, did reach it.
  const Lines lines =
      wait_for_lines(mark, [](const Lines& l) { return !lines_after_banner(l).empty(); });
  const Lines reported = lines_after_banner(lines);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0].substr(0, 13), "write-handle ");
  ASSERT_TRUE(wait_until_core_alive_is_false());

  // With our write end closed, only a core that inherited it could have put anything in the
  // pipe; nobody holds a write end any more, so the read ends at once either way.
  leak_write.reset();
  char got[8];
  DWORD count = 0;
  // ReadFile must fail with ERROR_BROKEN_PIPE; any bytes it did read are printed in the failure
  // message.
  EXPECT_FALSE(ReadFile(leak_read.get(), got, sizeof(got), &count, nullptr))
      << "read " << std::string(got, count);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
}  // namespace quorvane
