/*
 * Exercises file_log on Windows against a scratch ProgramData folder. Each test starts from
 * ScratchProgramData's empty root and closed log slot, calls file_log, then reads helper.log and
 * its rotated copies back as raw bytes. Each line is checked by its shape: a 24-character UTC
 * stamp, a tab and "[watchdog] ", then the message, using is_timestamp, message_of and lines_of.
 * The slot keeps its handle between calls, so tests that loop over cases close it and delete older
 * files before each case.
 */
#include "storage/file_log.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "common/unique_handle_win.h"
#include "storage/data_dir.h"
#include "storage/file_log_testing.h"
#include "storage/log_file_slot.h"
#include "storage/test_support_win.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::list_dir;
using testing::read_whole_file;
using testing::write_file;

// Length of "YYYY-MM-DDThh:mm:ss.mmmZ" with a four-digit year; the line offsets below rely on that
// width.
constexpr std::size_t kStampLength = 24;

// Walks the pattern one character at a time: 'd' accepts any ASCII digit and every other character
// must match literally, so a stamp with a five-digit year fails on the length check alone.
bool is_timestamp(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool ok = kShape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kShape[i];
    if (!ok) return false;
  }
  return true;
}

// The message of one file line ("<timestamp>\t[watchdog] <message>", line feed removed), or
// nothing when the line has another shape.
std::optional<std::string> message_of(std::string_view line) {
  static constexpr std::string_view kSeparator = "\t[watchdog] ";
  // The separator is 12 bytes (tab, "[watchdog]", space), so a line needs at least 24 + 12 = 36
  // bytes before the substr calls can look at both parts.
  if (line.size() < kStampLength + kSeparator.size()) return std::nullopt;
  if (!is_timestamp(line.substr(0, kStampLength))) return std::nullopt;
  if (line.substr(kStampLength, kSeparator.size()) != kSeparator) return std::nullopt;
  // Whatever follows the separator is the message; a line of exactly 36 bytes yields an empty
  // message.
  return std::string(line.substr(kStampLength + kSeparator.size()));
}

// Splits at line feeds; fails the test if the text does not end in one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each line feed ends one line and moves start past it, so after the loop start equals
  // text.size() only if the text ended in a line feed or was empty; empty text gives no lines.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line feed";
  return lines;
}

std::string line_for(std::string_view message) {
  // Comparing against this checks the separator, the message and the single trailing line feed in
  // one go.
  return "\t[watchdog] " + std::string(message) + "\n";  // everything after the timestamp
}

// Adds paths inside data_dir_ and seeding of log files on top of ScratchProgramData.
class FileLogWin : public testing::ScratchProgramData {
 protected:
  std::wstring log_path(std::wstring_view name = L"helper.log") const {
    return data_dir_ + L"\\" + std::wstring(name);
  }

  // The one line helper.log holds now, checked for `message`.
  void expect_single_line(const std::wstring& path, std::string_view message) {
    const std::optional<std::string> contents = read_whole_file(path);
    ASSERT_TRUE(contents.has_value());
    // Together with the stamp and suffix checks, the exact size proves the file holds this one
    // line and nothing else.
    ASSERT_EQ(contents->size(), kStampLength + line_for(message).size());
    EXPECT_TRUE(is_timestamp(contents->substr(0, kStampLength))) << *contents;
    EXPECT_EQ(contents->substr(kStampLength), line_for(message));
  }

  void prepare(std::wstring_view name, std::string_view contents) {
    // write_file cannot create folders, so data_dir_ is made first; the failure when it already
    // exists is ignored.
    CreateDirectoryW(data_dir_.c_str(), nullptr);
    write_file(log_path(name), contents);
  }
};

// The Quorvane folder must not exist yet, so file_log itself has to create it.
TEST_F(FileLogWin, FirstCallCreatesTheFolderAndOneLineStampedInUtc) {
  ASSERT_FALSE(file_exists(data_dir_));
  const std::string before = testing::utc_now_text();
  file_log("hello, world");
  const std::string after = testing::utc_now_text();

  EXPECT_EQ(list_dir(data_dir_), std::vector<std::wstring>{L"helper.log"});
  expect_single_line(log_path(), "hello, world");
  const std::string stamp = read_whole_file(log_path())->substr(0, kStampLength);
  // Plain string comparison orders these like times because every field is zero-padded and sits at
  // the same position.
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
}

TEST_F(FileLogWin, KeepsAnExistingFileAndAppendsAfterOtherWriters) {
  prepare(L"helper.log", "from the last run\n");
  file_log("one");
  // Someone else appends meanwhile; the next line must land after it, not over it.
  {
    // Opened with the same access and share flags as the log's own handle; the block closes it, so
    // its 6 bytes are in the file before the second file_log call.
    UniqueHandle other(CreateFileW(log_path().c_str(), FILE_APPEND_DATA,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other.valid()) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other.get(), "other\n", 6, &written, nullptr));
  }
  file_log("two\nlines");

  const std::vector<std::string> lines = lines_of(*read_whole_file(log_path()));
  // Five lines: the old content, "one", "other", and "two\nlines" split into a stamped line and a
  // bare one.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "from the last run");
  EXPECT_EQ(message_of(lines[1]), "one");
  EXPECT_EQ(lines[2], "other");
  EXPECT_EQ(message_of(lines[3]), "two");  // a line feed in the message is kept as it is
  EXPECT_EQ(lines[4], "lines");
}

TEST_F(FileLogWin, WithoutProgramDataOnlyTheEchoIsWritten) {
  // An unset and an empty ProgramData both leave file_log without a data directory; the line must
  // still reach standard error.
  const std::optional<std::wstring> values[] = {std::nullopt, L""};
  for (const auto& value : values) {
    set_program_data(value);
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    UniqueHandle reader(read_end);
    UniqueHandle writer(write_end);
    SetStdHandle(STD_ERROR_HANDLE, writer.get());
    file_log("nowhere to go");
    // Standard error is pointed away from the pipe before the writer closes, so a later echo never
    // gets a closed handle.
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    writer.reset();

    std::string echoed;
    char buffer[256];
    DWORD read = 0;
    // With the write end closed, ReadFile fails once the buffered echo is drained, which ends the
    // loop.
    while (ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
      echoed.append(buffer, read);
    }
    // The echo carries no timestamp, unlike the file line.
    EXPECT_EQ(echoed, "[watchdog] nowhere to go\n");
  }
  // Nothing was created under root_ for either value.
  EXPECT_TRUE(list_dir(root_).empty());
}

TEST_F(FileLogWin, RotatesFromExactlyOneMebibyte) {
  struct Case {
    std::size_t size;
    bool rotates;
  } cases[] = {{LOG_ROTATE_BYTES - 1, false}, {LOG_ROTATE_BYTES, true}};
  for (const auto& c : cases) {
    // Drops the handle from the previous case and any helper.log.1 it made, so each case starts
    // from its own prepared file.
    close_log_file_slot_for_testing();
    DeleteFileW(log_path(L"helper.log.1").c_str());
    const std::string old(c.size, 'x');
    prepare(L"helper.log", old);
    file_log("next");
    const std::string current = *read_whole_file(log_path());
    if (c.rotates) {
      EXPECT_EQ(read_whole_file(log_path(L"helper.log.1")), old);
      expect_single_line(log_path(), "next");
    } else {
      EXPECT_FALSE(file_exists(log_path(L"helper.log.1")));
      EXPECT_EQ(current.substr(0, c.size), old);
      // The stamp sits between the old bytes and the new line, so skipping c.size + kStampLength
      // leaves only the line.
      EXPECT_EQ(current.substr(c.size + kStampLength), line_for("next"));
    }
  }
}

TEST_F(FileLogWin, RotationShiftsWhicheverFilesArePresent) {
  struct Case {
    bool previous;
    bool oldest;
  } cases[] = {{false, false}, {true, false}, {true, true}};
  const std::string full(LOG_ROTATE_BYTES, 'c');
  for (const auto& c : cases) {
    close_log_file_slot_for_testing();
    for (const wchar_t* name : {L"helper.log", L"helper.log.1", L"helper.log.2"}) {
      DeleteFileW(log_path(name).c_str());
    }
    prepare(L"helper.log", full);
    if (c.previous) prepare(L"helper.log.1", "previous\n");
    if (c.oldest) prepare(L"helper.log.2", "oldest\n");

    file_log("fresh");
    expect_single_line(log_path(), "fresh");
    EXPECT_EQ(read_whole_file(log_path(L"helper.log.1")), full);
    if (c.previous) {
      EXPECT_EQ(read_whole_file(log_path(L"helper.log.2")), "previous\n");
    } else {
      EXPECT_FALSE(file_exists(log_path(L"helper.log.2")));
    }
    // Two or three files: helper.log.2 exists only when there was a helper.log.1 to move into it,
    // and any earlier helper.log.2 was replaced.
    EXPECT_EQ(list_dir(data_dir_).size(), c.previous ? 3u : 2u);
  }
}

TEST_F(FileLogWin, LineOverOneMebibyteIsWrittenWholeAndRotatedByTheNextCall) {
  // 1048576 + 524288 = 1572864 bytes; the size check runs before the write, so the fresh file
  // takes the whole line and only the next call finds it over the threshold.
  const std::string big(LOG_ROTATE_BYTES + LOG_ROTATE_BYTES / 2, 'b');
  file_log(big);
  const std::string first = *read_whole_file(log_path());
  EXPECT_EQ(first.size(), kStampLength + line_for(big).size());
  // at(0) fails the test instead of reading past the end if no line was found.
  EXPECT_EQ(message_of(lines_of(first).at(0)), big);
  EXPECT_FALSE(file_exists(log_path(L"helper.log.1")));

  file_log("after");
  EXPECT_EQ(read_whole_file(log_path(L"helper.log.1")), first);
  expect_single_line(log_path(), "after");
}

// Four writers cross the threshold once: each line whole, none lost, one rotation, and that
// rotation made by the first line that found the file full.
TEST_F(FileLogWin, ConcurrentCallersWriteWholeLinesAndRotateOnce) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 300;
  // Each line is 1001 to 1003 bytes (24 stamp, 12 separator, 964 to 966 message, line feed), so
  // 1200 lines come to about 1.2 MB: a single crossing of LOG_ROTATE_BYTES, with roughly 150 KB
  // left over for the new file.
  const std::string padding(960, '.');
  // A plain spin start: std::latch's atomic wait can hang under Wine.
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // Each thread checks in and then spins until all four have, so their writes start together
      // and compete for the slot's lock.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int i = 0; i < kLinesEach; ++i) {
        file_log(std::to_string(t) + " " + std::to_string(i) + " " + padding);
      }
    });
  }
  for (auto& writer : writers) writer.join();

  EXPECT_EQ(list_dir(data_dir_), (std::vector<std::wstring>{L"helper.log", L"helper.log.1"}));
  const std::string rotated = *read_whole_file(log_path(L"helper.log.1"));
  const std::string current = *read_whole_file(log_path());
  const std::vector<std::string> rotated_lines = lines_of(rotated);
  ASSERT_FALSE(rotated_lines.empty());
  EXPECT_GE(rotated.size(), LOG_ROTATE_BYTES);
  // The rotated file minus its last line and line feed is its size before that line was written;
  // that size being under the threshold shows the rotation came right after the first line that
  // filled the file.
  EXPECT_LT(rotated.size() - rotated_lines.back().size() - 1, LOG_ROTATE_BYTES);

  std::vector<std::string> lines = rotated_lines;
  for (std::string& line : lines_of(current)) lines.push_back(std::move(line));
  // Every one of the 1200 lines appears exactly once across the two files.
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kLinesEach});
  std::map<int, int> next_of_thread;
  for (const std::string& line : lines) {
    const std::optional<std::string> message = message_of(line);
    ASSERT_TRUE(message.has_value()) << line.substr(0, 80);
    int thread = -1;
    int index = -1;
    char rest[1024] = {};
    // %s stops at whitespace and the padding has none, so rest receives all 960 dots, and the
    // width of 1023 keeps them inside the buffer.
    ASSERT_EQ(std::sscanf(message->c_str(), "%d %d %1023s", &thread, &index, rest), 3);
    EXPECT_EQ(rest, padding);
    // Each thread's lines appear in the order it wrote them, with none missing.
    EXPECT_EQ(index, next_of_thread[thread]++) << "thread " << thread;
  }
  // Each thread's counter reaching 300 shows that none of its lines is missing at the end.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next_of_thread[t], kLinesEach);
}

// Windows enforces share modes only between processes, so a second process does the reading,
// renaming and deleting while this one holds the log open.
TEST_F(FileLogWin, OtherProcessesMayReadRenameAndDeleteTheOpenFile) {
  // The first line opens helper.log and the slot keeps it open while the probes run.
  file_log("one");
  const std::wstring moved = data_dir_ + L"\\moved.log";
  // An exit code of 0 means the probe's operation succeeded.
  EXPECT_EQ(testing::run_share_probe(L"read \"" + log_path() + L"\""), 0u);
  EXPECT_EQ(testing::run_share_probe(L"rename \"" + log_path() + L"\" \"" + moved + L"\""), 0u);

  // The log keeps its handle: the next line follows the file to its new name.
  file_log("two");
  // No new helper.log appears, because the slot still writes through its handle to moved.log.
  EXPECT_FALSE(file_exists(log_path()));
  const std::vector<std::string> lines = lines_of(*read_whole_file(moved));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(message_of(lines[1]), "two");

  EXPECT_EQ(testing::run_share_probe(L"delete \"" + moved + L"\""), 0u);
  // Closing the slot lets go of the file before checking that it is gone.
  close_log_file_slot_for_testing();
  EXPECT_FALSE(file_exists(moved));
}

}  // namespace
}  // namespace quorvane
