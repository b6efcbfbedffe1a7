/*
 * Drives file_log_with and LogFileSlot::append against an in-memory disk to check the echo, the
 * line format, rotation at LOG_ROTATE_BYTES, and recovery after failed opens, sizes and renames.
 * FakeStorage opens helper.log by sharing its contents string, so a FakeFile keeps writing to the
 * same buffer after FakeDirectory has moved that buffer to another name. Every open, write, close,
 * remove and rename goes into a journal, and the tests compare journals to pin down the order of
 * steps. Fixture tests reuse one slot, so the slot's open file carries over from one log call to
 * the next.
 */
#include "storage/file_log_core.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using Journal = std::vector<std::string>;

// An in-memory data directory with Windows' semantics where they matter: an open file keeps its
// contents when it is renamed, and every step the log takes is written to a journal.
struct FakeDisk {
  std::map<std::string, std::shared_ptr<std::string>> files;
  Journal journal;
  bool has_data_dir = true;
  bool open_fails = false;
  // Each successful open uses one; at zero open_log_file returns null. This lets a test make the
  // reopen after rotation fail while the first open succeeds.
  int opens_left = 100;  // opens that may still succeed
  // Makes size() report unknown. UnknownSizeWritesWithoutRotating shows that the slot then appends
  // without rotating.
  bool size_fails = false;
  // Source names whose rename is journaled but leaves the files as they were.
  std::set<std::string> renames_that_fail;
  // Live FakeFile objects; tests check that it returns to 0, so no failed step leaves a file held
  // open.
  int open_files = 0;

  std::string contents(const std::string& name) const {
    auto it = files.find(name);
    // The "<absent>" marker lets a test compare a missing file like any contents string.
    return it == files.end() ? "<absent>" : *it->second;
  }
};

class FakeFile final : public LogFile {
 public:
  // Shares `data` with the disk map, so writes land in that buffer under whatever name it carries
  // later.
  FakeFile(FakeDisk& disk, std::shared_ptr<std::string> data)
      : disk_(disk), data_(std::move(data)) {
    ++disk_.open_files;
  }
  ~FakeFile() override {
    --disk_.open_files;
    // Closing is journaled on destruction, which shows where the slot drops its file, for example
    // before rotating.
    disk_.journal.push_back("close");
  }
  std::optional<std::uint64_t> size() override {
    if (disk_.size_fails) return std::nullopt;
    return data_->size();
  }
  void write_all(std::string_view bytes) override {
    disk_.journal.push_back("write");
    data_->append(bytes);
  }

 private:
  FakeDisk& disk_;
  std::shared_ptr<std::string> data_;
};

class FakeDirectory final : public LogDirectory {
 public:
  explicit FakeDirectory(FakeDisk& disk) : disk_(disk) {}
  bool exists(std::string_view name) override { return disk_.files.count(std::string(name)) != 0; }
  void remove(std::string_view name) override {
    disk_.journal.push_back("remove " + std::string(name));
    disk_.files.erase(std::string(name));
  }
  void rename_replacing(std::string_view from, std::string_view to) override {
    disk_.journal.push_back("rename " + std::string(from) + " " + std::string(to));
    auto it = disk_.files.find(std::string(from));
    // A missing source or a listed failing one is journaled yet changes nothing; an existing
    // target is overwritten.
    if (it == disk_.files.end() || disk_.renames_that_fail.count(std::string(from))) return;
    disk_.files[std::string(to)] = it->second;
    disk_.files.erase(it);
  }

 private:
  FakeDisk& disk_;
};

class FakeStorage final : public LogStorage {
 public:
  explicit FakeStorage(FakeDisk& disk) : disk_(disk) {}
  std::unique_ptr<LogFile> open_log_file() override {
    disk_.journal.push_back("open");
    // The open is journaled before any check, so failed attempts show in the journal too.
    if (!disk_.has_data_dir || disk_.open_fails || disk_.opens_left == 0) return nullptr;
    --disk_.opens_left;
    // On the first open, operator[] adds an empty buffer, just as opening creates helper.log when
    // it is absent.
    auto& data = disk_.files[std::string(LOG_FILE_NAME)];
    if (!data) data = std::make_shared<std::string>();
    return std::make_unique<FakeFile>(disk_, data);
  }
  std::unique_ptr<LogDirectory> data_dir() override {
    // A missing data directory gives null; DataDirGoneAtRotation uses this to block rotation.
    if (!disk_.has_data_dir) return nullptr;
    return std::make_unique<FakeDirectory>(disk_);
  }

 private:
  FakeDisk& disk_;
};

constexpr const char* kStamp = "2024-02-29T12:34:56.789Z";

class FileLogTest : public ::testing::Test {
 protected:
  // Each call builds fresh sinks over the fixture's storage and slot, and the stamp is read at
  // call time, so a test can change it between calls.
  void log(std::string_view message) {
    file_log_with({[this](std::string_view text) { echoes.emplace_back(text); },
                   [this] { return stamp; }, storage, slot},
                  message);
  }

  void put(std::string_view name, std::string contents) {
    disk.files[std::string(name)] = std::make_shared<std::string>(std::move(contents));
  }

  // The exact line that file_log_with appends: stamp, tab, prefix, message, newline.
  static std::string line(std::string_view message) {
    return std::string(kStamp) + "\t[watchdog] " + std::string(message) + "\n";
  }

  FakeDisk disk;
  FakeStorage storage{disk};
  LogFileSlot slot;
  std::optional<std::string> stamp = kStamp;
  std::vector<std::string> echoes;
};

TEST_F(FileLogTest, EchoesAndAppendsOneLinePerMessageThroughOneOpenFile) {
  log("first");
  log("two\nlines");
  log("");
  EXPECT_EQ(echoes, (std::vector<std::string>{"[watchdog] first\n", "[watchdog] two\nlines\n",
                                              "[watchdog] \n"}));
  EXPECT_EQ(disk.contents("helper.log"), line("first") + line("two\nlines") + line(""));
  // A single open serves all three writes: the slot keeps the file open between messages, and an
  // embedded newline still makes only one write.
  EXPECT_EQ(disk.journal, (Journal{"open", "write", "write", "write"}));
}

// Without a stamp the call returns before it reaches the slot, so not even an open is journaled.
TEST_F(FileLogTest, ClockBefore1970EchoesButTouchesNoFile) {
  stamp = std::nullopt;
  log("early");
  EXPECT_EQ(echoes, (std::vector<std::string>{"[watchdog] early\n"}));
  EXPECT_TRUE(disk.journal.empty());
  EXPECT_TRUE(disk.files.empty());
}

TEST_F(FileLogTest, RotatesOnlyFromTheThresholdOn) {
  struct Case {
    std::uint64_t size;
    bool rotates;
  } cases[] = {
      {LOG_ROTATE_BYTES - 1, false}, {LOG_ROTATE_BYTES, true}, {LOG_ROTATE_BYTES + 1, true}};
  // Each case gets its own disk and slot and calls append directly. A file of LOG_ROTATE_BYTES - 1
  // bytes takes "new\n" without rotating; at LOG_ROTATE_BYTES the old contents move to
  // helper.log.1.
  for (const auto& c : cases) {
    FakeDisk disk;
    FakeStorage storage{disk};
    LogFileSlot slot;
    const std::string old(c.size, 'x');
    disk.files["helper.log"] = std::make_shared<std::string>(old);
    slot.append(storage, "new\n");
    if (c.rotates) {
      EXPECT_EQ(disk.contents("helper.log.1"), old) << c.size;
      EXPECT_EQ(disk.contents("helper.log"), "new\n") << c.size;
    } else {
      EXPECT_EQ(disk.contents("helper.log.1"), "<absent>") << c.size;
      EXPECT_EQ(disk.contents("helper.log"), old + "new\n") << c.size;
    }
  }
}

// In every case rotation closes the file and removes helper.log.2. It renames helper.log.1 to
// helper.log.2 only when helper.log.1 exists, then renames helper.log to helper.log.1 and opens a
// fresh helper.log.
TEST_F(FileLogTest, RotationShiftsTheFilesOldestFirst) {
  struct Case {
    std::vector<std::string> present;  // besides a full helper.log
    Journal journal;
    std::map<std::string, std::string> after;
  } cases[] = {
      {{},
       {"open", "close", "remove helper.log.2", "rename helper.log helper.log.1", "open", "write"},
       {{"helper.log.1", "L"}, {"helper.log.2", "<absent>"}}},
      {{"helper.log.1"},
       {"open", "close", "remove helper.log.2", "rename helper.log.1 helper.log.2",
        "rename helper.log helper.log.1", "open", "write"},
       {{"helper.log.1", "L"}, {"helper.log.2", "P"}}},
      {{"helper.log.1", "helper.log.2"},
       {"open", "close", "remove helper.log.2", "rename helper.log.1 helper.log.2",
        "rename helper.log helper.log.1", "open", "write"},
       {{"helper.log.1", "L"}, {"helper.log.2", "P"}}},
      {{"helper.log.2"},  // a gap: the oldest goes, nothing takes its place
       {"open", "close", "remove helper.log.2", "rename helper.log helper.log.1", "open", "write"},
       {{"helper.log.1", "L"}, {"helper.log.2", "<absent>"}}},
  };
  for (const auto& c : cases) {
    FakeDisk disk;
    FakeStorage storage{disk};
    LogFileSlot slot;
    std::string full(LOG_ROTATE_BYTES, 'L');
    disk.files["helper.log"] = std::make_shared<std::string>(full);
    for (const auto& name : c.present) {
      disk.files[name] = std::make_shared<std::string>(name == "helper.log.1" ? "P" : "O");
    }
    slot.append(storage, "line\n");
    EXPECT_EQ(disk.journal, c.journal);
    EXPECT_EQ(disk.contents("helper.log"), "line\n");
    for (const auto& [name, contents] : c.after) {
      EXPECT_EQ(disk.contents(name), contents == "L" ? full : contents) << name;
    }
    // Counts helper.log plus helper.log.1, plus helper.log.2 when it is expected, so no stray file
    // is left.
    EXPECT_EQ(disk.files.size(), 1 + (c.after.at("helper.log.2") == "<absent>" ? 1 : 2));
  }
}

// The size is checked before writing, so a line past the threshold goes into the empty file whole,
// and only the next call rotates.
TEST_F(FileLogTest, LineLongerThanTheThresholdIsWrittenWholeAndRotatedOnTheNextCall) {
  const std::string big(LOG_ROTATE_BYTES + 10, 'b');
  log(big);
  EXPECT_EQ(disk.contents("helper.log"), line(big));
  EXPECT_EQ(disk.contents("helper.log.1"), "<absent>");
  log("after");
  EXPECT_EQ(disk.contents("helper.log.1"), line(big));
  EXPECT_EQ(disk.contents("helper.log"), line("after"));
}

TEST_F(FileLogTest, FailedOpenLosesTheLineAndTheNextCallTriesAgain) {
  disk.open_fails = true;
  log("lost");
  EXPECT_EQ(echoes.size(), 1u);
  EXPECT_TRUE(disk.files.empty());
  disk.open_fails = false;
  log("kept");
  EXPECT_EQ(disk.contents("helper.log"), line("kept"));
  // The failed open leaves no file in the slot, so the next call opens again: two opens and one
  // write.
  EXPECT_EQ(disk.journal, (Journal{"open", "open", "write"}));
}

TEST_F(FileLogTest, UnknownSizeWritesWithoutRotating) {
  put("helper.log", std::string(LOG_ROTATE_BYTES, 'x'));
  disk.size_fails = true;
  log("line");
  EXPECT_EQ(disk.contents("helper.log.1"), "<absent>");
  // The unknown size makes the line go onto the full file, which then holds LOG_ROTATE_BYTES bytes
  // plus one line.
  EXPECT_EQ(disk.contents("helper.log").size(), LOG_ROTATE_BYTES + line("line").size());
}

TEST_F(FileLogTest, FailedReopenAfterRotationLosesTheLineAndLeavesTheSlotEmpty) {
  put("helper.log", std::string(LOG_ROTATE_BYTES, 'x'));
  disk.opens_left = 1;
  log("lost");
  // The first open succeeds and rotation closes it. The reopen fails, so the line is lost, no file
  // stays open, and helper.log does not exist until the next call creates it.
  EXPECT_EQ(disk.journal, (Journal{"open", "close", "remove helper.log.2",
                                   "rename helper.log helper.log.1", "open"}));
  EXPECT_EQ(disk.open_files, 0);
  EXPECT_EQ(disk.contents("helper.log"), "<absent>");

  disk.opens_left = 100;
  log("next");
  // This call opens a new, empty helper.log and so does not rotate; the rotated contents stay in
  // helper.log.1.
  EXPECT_EQ(disk.contents("helper.log"), line("next"));
  EXPECT_EQ(disk.contents("helper.log.1"), std::string(LOG_ROTATE_BYTES, 'x'));
}

TEST_F(FileLogTest, DataDirGoneAtRotationLosesTheLineUntilItIsBack) {
  // One byte below the threshold, "fills" is still appended and carries the file past it, so the
  // next call tries to rotate.
  put("helper.log", std::string(LOG_ROTATE_BYTES - 1, 'x'));
  log("fills");
  disk.has_data_dir = false;
  log("lost");
  EXPECT_EQ(disk.open_files, 0);
  EXPECT_EQ(disk.contents("helper.log.1"), "<absent>");

  disk.has_data_dir = true;
  disk.journal.clear();
  // After the lost line the slot holds no file, so this call opens, finds the full file, closes it
  // and rotates.
  log("kept");
  EXPECT_EQ(disk.journal, (Journal{"open", "close", "remove helper.log.2",
                                   "rename helper.log helper.log.1", "open", "write"}));
  EXPECT_EQ(disk.contents("helper.log.1"), std::string(LOG_ROTATE_BYTES - 1, 'x') + line("fills"));
  EXPECT_EQ(disk.contents("helper.log"), line("kept"));
}

// helper.log held open elsewhere without delete sharing cannot be renamed: the line goes to the
// full file and each later line tries again, deleting helper.log.2 every time.
TEST_F(FileLogTest, FailedRenameOfTheCurrentFileKeepsAppendingToItAndRetries) {
  const std::string full(LOG_ROTATE_BYTES, 'x');
  put("helper.log", full);
  put("helper.log.1", "P");
  put("helper.log.2", "O");
  // Only helper.log's rename fails: helper.log.2 is removed and helper.log.1 moves to
  // helper.log.2, then the line is appended to the full file.
  disk.renames_that_fail = {"helper.log"};
  log("a");
  EXPECT_EQ(disk.contents("helper.log"), full + line("a"));
  EXPECT_EQ(disk.contents("helper.log.1"), "<absent>");
  EXPECT_EQ(disk.contents("helper.log.2"), "P");

  log("b");
  EXPECT_EQ(disk.contents("helper.log"), full + line("a") + line("b"));
  // On the retry there is no helper.log.1, so the removal is the only change, and it deletes the
  // former helper.log.1.
  EXPECT_EQ(disk.contents("helper.log.2"), "<absent>");

  disk.renames_that_fail.clear();
  log("c");
  // Once renames work, everything written during the failures moves to helper.log.1 in one piece.
  EXPECT_EQ(disk.contents("helper.log.1"), full + line("a") + line("b"));
  EXPECT_EQ(disk.contents("helper.log"), line("c"));
}

}  // namespace
}  // namespace quorvane
