// digest_file on a file against the same CNG SHA-256 over the same bytes already in memory.
//   digest_bench FILE [ROUNDS]
// Prints the best time of each over ROUNDS rounds (default 5) and the ratio in-memory/file: the
// share of digest_file's time that is hashing rather than reading (goal: at least 0.9).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/unique_handle_win.h"
#include "common/utf.h"
#include "service/hub/digest_text.h"
#include "service/hub/launcher.h"
#include "service/hub/sha256_win.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_whole_file(const std::string& path) {
  quorvane::UniqueHandle file(CreateFileW(quorvane::to_wide(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size)) return bytes;
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t at = 0;
  DWORD got = 0;
  while (at < bytes.size() &&
         ReadFile(file.get(), bytes.data() + at,
                  static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 24)), &got,
                  nullptr) &&
         got > 0) {
    at += got;
  }
  bytes.resize(at);
  return bytes;
}

std::string hash_in_memory(const std::string& bytes, std::size_t piece) {
  auto hash = quorvane::Sha256::create();
  if (!hash) return {};
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!hash->update({data + at, std::min(piece, bytes.size() - at)})) return {};
  }
  auto digest = hash->finish();
  return digest ? quorvane::digest_text(digest.value()) : std::string();
}

struct Timing {
  double best = 1e9;  // seconds
  std::string digest;
};

void measure(Timing& timing, const std::function<std::string()>& run) {
  const auto start = Clock::now();
  timing.digest = run();
  timing.best = std::min(timing.best, std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: digest_bench FILE [ROUNDS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string bytes = read_whole_file(path);  // also warms the file cache
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  const double mib = static_cast<double>(bytes.size()) / (1 << 20);

  // Interleaved rounds, so that a neighbour's load on a shared machine hits all three alike.
  Timing memory, chunked, file;
  for (int round = 0; round < rounds; ++round) {
    measure(memory, [&] { return hash_in_memory(bytes, bytes.size()); });
    measure(chunked, [&] { return hash_in_memory(bytes, 4096); });
    measure(file, [&] { return quorvane::digest_file(path); });
  }

  std::printf("file: %.1f MiB, best of %d rounds\n", mib, rounds);
  std::printf("CNG in memory, one call:       %.3f s  %4.0f MiB/s  %s\n", memory.best,
              mib / memory.best, memory.digest.c_str());
  std::printf("CNG in memory, 4096-byte feed: %.3f s  %4.0f MiB/s\n", chunked.best,
              mib / chunked.best);
  std::printf("digest_file:                   %.3f s  %4.0f MiB/s  %s\n", file.best,
              mib / file.best, file.digest.c_str());
  std::printf("ratio in-memory/digest_file:   %.3f (goal: at least 0.9)\n",
              memory.best / file.best);
  if (file.digest != memory.digest || chunked.digest != memory.digest) {
    std::fprintf(stderr, "digests differ\n");
    return 1;
  }
  return 0;
}
