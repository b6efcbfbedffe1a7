/*
 * Tests the file digest against known SHA-256 results and against an in-memory Sha256 around the
 * 4096-byte read size. It also checks that unreadable paths give the empty text, and that
 * digesting fails while another handle holds the file open for writing. The last test calls
 * start_core while a second thread rewrites, replaces or renames core.exe at a random moment.
 * Every launch must then either run the demo core or end in a refusal.
 */
#include "service/hub/launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "common/utf.h"
#include "service/hub/core_digest.h"
#include "service/hub/digest_text.h"
#include "service/hub/launcher_refusal.h"
#include "service/hub/launcher_test_support_win.h"
#include "service/hub/sha256_win.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

// Hashes the bytes in one update with no file involved, so any error in how the file reader chunks
// its input shows up as a mismatch.
std::string in_memory_digest(std::string_view bytes) {
  Result<Sha256> hash = Sha256::create();
  EXPECT_TRUE(hash);
  EXPECT_TRUE(hash->update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  Result<Sha256Digest> digest = hash->finish();
  EXPECT_TRUE(digest);
  return digest ? digest_text(digest.value()) : "";
}

TEST(DigestFile, MatchesTheStandardVectors) {
  ScratchDir dir;
  const struct {
    std::string content;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Many chunks, the last one partial.
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("vector.bin");
    ASSERT_TRUE(write_file(path, c.content));
    // The 1000000-byte case takes 244 full chunks of 4096 (999424 bytes) plus a final 576-byte
    // chunk.
    EXPECT_EQ(digest_file(path), c.digest) << c.content.size() << " bytes";
  }
}

TEST(DigestFile, AgreesWithTheInMemoryHashAtChunkBoundaries) {
  ScratchDir dir;
  std::mt19937 random(7);
  // The sizes are one byte under a chunk, exactly one chunk, one byte over, two chunks, and three
  // chunks plus one byte. For the exact multiples, only an extra zero-byte read ends the loop.
  for (const std::size_t size : {4095u, 4096u, 4097u, 8192u, 12289u}) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    const std::string path = dir.file("chunks.bin");
    ASSERT_TRUE(write_file(path, content));
    EXPECT_EQ(digest_file(path), in_memory_digest(content)) << size << " bytes";
  }
}

TEST(DigestFile, IsEmptyForWhatCannotBeRead) {
  ScratchDir dir;
  // Each of these paths fails to open or to read, so each gives the empty text.
  EXPECT_EQ(digest_file(dir.file("missing.bin")), "");
  EXPECT_EQ(digest_file(dir.path()), "") << "a folder";
  EXPECT_EQ(digest_file(""), "");
}

TEST(DigestFile, ReadsAFileOthersOnlyReadButNotOneBeingWritten) {
  ScratchDir dir;
  const std::string path = dir.file("held.bin");
  ASSERT_TRUE(write_file(path, "abc"));
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  {
    // This reader also shares for reading only, which is compatible with the digest's own open, so
    // the digest succeeds.
    const UniqueHandle reader(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    EXPECT_EQ(digest_file(path), abc);
  }
  {
    const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The digest's open does not grant write sharing, so it fails while this GENERIC_WRITE handle
    // exists, and the result is empty.
    const UniqueHandle writer(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, share_all, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(digest_file(path), "") << "its content may change under the digest";
  }
}

// What another process might do to the core file while a launch is under way.
enum class Attack { Rewrite, ReplaceByRename, RenameAway };

// Returns true once the change has taken effect. Rewrite truncates core.exe and writes in place;
// ReplaceByRename moves a spare file over core.exe; RenameAway moves core.exe aside and writes a
// new file under its name.
bool attack(Attack kind, const ScratchDir& dir, const std::string& impostor, int round) {
  const std::wstring core = to_wide(dir.file("core.exe"));
  switch (kind) {
    case Attack::Rewrite: {
      const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      const UniqueHandle file(CreateFileW(core.c_str(), GENERIC_WRITE, share_all, nullptr,
                                          TRUNCATE_EXISTING, 0, nullptr));
      DWORD written = 0;
      return file && WriteFile(file.get(), impostor.data(), static_cast<DWORD>(impostor.size()),
                               &written, nullptr);
    }
    case Attack::ReplaceByRename: {
      const std::string spare = dir.file("spare-" + std::to_string(round) + ".exe");
      // The spare file is written only when it is missing, so retries within a round reuse the
      // spare left by a failed move. Including the round number in the name keeps rounds apart.
      if (GetFileAttributesW(to_wide(spare).c_str()) == INVALID_FILE_ATTRIBUTES &&
          !write_file(spare, impostor)) {
        return false;
      }
      return MoveFileExW(to_wide(spare).c_str(), core.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    case Attack::RenameAway: {
      const std::string away = dir.file("away-" + std::to_string(round) + ".exe");
      // The new core.exe is written only after the rename has succeeded. The per-round name
      // matters because MoveFileExW without MOVEFILE_REPLACE_EXISTING fails when the target
      // already exists.
      return MoveFileExW(core.c_str(), to_wide(away).c_str(), 0) &&
             write_file(dir.file("core.exe"), impostor);
    }
  }
  // Reached only for a value outside the three enumerators; it keeps every path returning a value.
  return false;
}

// Busy-waits; a zero or negative duration returns at once, because `until` is not later than now.
void spin_for(std::chrono::microseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Someone else (here another thread) rewrites, replaces or renames the core file while start_core
// digests and launches it. Whenever the attack lands, the outcome must be the digested program
// running or a refusal, never the impostor running.
TEST(LaunchRace, RunsTheDigestedProgramOrRefusesNeverAnother) {
  ScratchDir dir;
  const std::string genuine = read_file(demo_core_path());
  const std::string impostor = read_file(impostor_core_path());
  ASSERT_FALSE(genuine.empty());
  ASSERT_FALSE(impostor.empty());
  const Attack attacks[] = {Attack::Rewrite, Attack::ReplaceByRename, Attack::RenameAway};
  std::mt19937 random(11);
  int launched = 0;
  int refused = 0;
  int landed_during_launch = 0;

  for (int round = 0; round < 60; ++round) {
    // Each round restores the genuine bytes, so a change that landed in an earlier round does not
    // carry over.
    ASSERT_TRUE(write_file(dir.file("core.exe"), genuine));
    // round % 3 cycles through the three kinds, giving 20 rounds of each across the 60 rounds.
    const Attack kind = attacks[round % 3];
    // Spread the attacks over the launch: some land before the file is opened, some while it is
    // held, some after the process exists.
    const auto offset = std::chrono::microseconds(static_cast<int>(random() % 80000) - 20000);
    std::atomic<bool> done{false};
    // Only the other thread writes this, and it is read only after join, which orders the two
    // accesses.
    bool landed_before_done = false;
    std::thread attacker([&] {
      spin_for(offset);
      // Retries until one change takes effect or the launch has returned, and records whether it
      // took effect before done was set.
      while (!done) {
        if (attack(kind, dir, impostor, round)) {
          landed_before_done = !done;
          return;
        }
        std::this_thread::yield();
      }
    });
    spin_for(-offset);
    const RingMark mark = mark_ring();
    const std::string reply = start_core({dir.file("core.exe"), "race " + std::to_string(round)});
    done = true;
    attacker.join();
    if (landed_before_done) ++landed_during_launch;

    // An empty reply counts as a launch, and the banner of the program now running must name the
    // demo core.
    if (reply.empty()) {
      ++launched;
      const std::optional<Banner> banner = wait_for_banner(mark);
      ASSERT_TRUE(banner.has_value());
      EXPECT_EQ(banner->program, "demo core") << "round " << round;
    } else {
      ++refused;
      // A refusal must start with the digest prefix. It must also differ from the message
      // refusal_message builds from the allowed digest on both sides.
      const std::string prefix = "The SHA256 hash of the program requesting execution is: ";
      EXPECT_EQ(reply.substr(0, prefix.size()), prefix) << "round " << round << ": " << reply;
      EXPECT_NE(reply, refusal_message(ALLOWED_CORE_DIGEST, ALLOWED_CORE_DIGEST));
    }
    // Ends this round's core before the next round writes core.exe again.
    stop_core();
  }
  // The counts are printed, not asserted, because how often a change lands during the launch
  // depends on timing.
  std::printf("launch race: %d launched, %d refused, %d attacks landed before start returned\n",
              launched, refused, landed_during_launch);
}

}  // namespace
}  // namespace quorvane
