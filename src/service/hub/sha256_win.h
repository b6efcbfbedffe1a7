#pragma once
// SHA-256 through Windows CNG (bcrypt).

#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <span>

#include "common/result.h"

namespace quorvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  static Result<Sha256> create();

  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&&) = delete;
  Sha256(const Sha256&) = delete;
  ~Sha256();

  Status update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  Result<Sha256Digest> finish();

 private:
  Sha256(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE hash)
      : algorithm_(algorithm), hash_(hash) {}

  BCRYPT_ALG_HANDLE algorithm_;
  BCRYPT_HASH_HANDLE hash_;
};

}  // namespace quorvane
