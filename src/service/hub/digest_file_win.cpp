/*
 * Opens the core executable shared for reading only, and hashes it with SHA-256 in reads of up to
 * 4096 bytes, giving lower-case hex text. Opening and digesting are separate steps, so the handle
 * can stay open after the digest. digest_file does both and closes the handle on return. Any
 * failure to open, read or hash gives the empty text.
 */
#include "service/hub/digest_file_win.h"

#include <array>

#include "common/utf.h"
#include "service/hub/digest_text.h"
#include "service/hub/launcher.h"
#include "service/hub/sha256_win.h"

namespace quorvane {
namespace {

constexpr DWORD DIGEST_CHUNK_BYTES = 4096;

Result<Sha256Digest> hash_until_end(HANDLE file) {
  Result<Sha256> hash = Sha256::create();
  if (!hash) return hash.error();
  std::array<std::uint8_t, DIGEST_CHUNK_BYTES> chunk;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk.data(), DIGEST_CHUNK_BYTES, &got, nullptr)) {
      return OsError{GetLastError()};
    }
    // A successful synchronous read of zero bytes marks end of file, and only then is the hash
    // finished. An empty file therefore gives the digest of empty input.
    if (got == 0) return hash->finish();
    if (const Status fed = hash->update({chunk.data(), got}); !fed) return fed.error();
  }
}

}  // namespace

Result<UniqueHandle> open_core_file(const std::string& path) {
  UniqueHandle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return OsError{GetLastError()};
  return file;
}

std::string digest_open_file(HANDLE file) {
  const Result<Sha256Digest> digest = hash_until_end(file);
  return digest ? digest_text(digest.value()) : std::string();
}

std::string digest_file(const std::string& path) {
  const Result<UniqueHandle> file = open_core_file(path);
  return file ? digest_open_file(file->get()) : std::string();
}

}  // namespace quorvane
