/*
 * Computes SHA-256 through Windows CNG. create opens an algorithm provider and a hash object,
 * update feeds bytes, and finish writes the 32-byte digest. The destructor releases both handles;
 * a moved-from object holds nulls, which it skips.
 */
#include "service/hub/sha256_win.h"

#include <winternl.h>

#include <algorithm>
#include <utility>

namespace quorvane {
namespace {

OsError from_status(NTSTATUS status) { return OsError{RtlNtStatusToDosError(status)}; }

// Only negative codes count as failures; success and informational values are zero or above.
bool failed(NTSTATUS status) { return status < 0; }

}  // namespace

Result<Sha256> Sha256::create() {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (failed(status)) return from_status(status);
  // With no object buffer given, CNG allocates the hash object itself.
  BCRYPT_HASH_HANDLE hash = nullptr;
  status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  // No Sha256 owns the provider yet on this path, so it is closed here.
  if (failed(status)) {
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return from_status(status);
  }
  return Sha256(algorithm, hash);
}

Sha256::Sha256(Sha256&& other) noexcept
    : algorithm_(std::exchange(other.algorithm_, nullptr)),
      hash_(std::exchange(other.hash_, nullptr)) {}

Sha256::~Sha256() {
  if (hash_ != nullptr) BCryptDestroyHash(hash_);
  if (algorithm_ != nullptr) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

Status Sha256::update(std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes a ULONG length: feed large buffers in pieces.
  constexpr std::size_t MAX_PIECE = 1u << 30;
  while (!bytes.empty()) {
    // Example: a 2.5 GiB span goes as 1 GiB, 1 GiB, then 0.5 GiB; an empty span makes no call.
    const std::size_t piece = std::min(bytes.size(), MAX_PIECE);
    const NTSTATUS status =
        BCryptHashData(hash_, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece), 0);
    if (failed(status)) return from_status(status);
    bytes = bytes.subspan(piece);
  }
  return success();
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  const NTSTATUS status = BCryptFinishHash(hash_, digest.data(), digest.size(), 0);
  if (failed(status)) return from_status(status);
  return digest;
}

}  // namespace quorvane
