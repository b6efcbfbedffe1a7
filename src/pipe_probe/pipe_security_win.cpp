/*
 * Builds a security descriptor whose DACL grants full file access to the current process's user
 * and to no one else. ProcessUser reads that user's SID from the process token. create() turns the
 * SID into a single entry, has SetEntriesInAclW build a fresh ACL from it, and wraps that ACL in a
 * heap-held descriptor with a protected DACL. attributes() points into the object, so the object
 * must outlive every use of what it returns.
 */
#include "pipe_probe/pipe_security_win.h"

#include <aclapi.h>

#include <cstdint>
#include <vector>

#include "common/unique_handle_win.h"

namespace quorvane {
namespace {

// The token's TOKEN_USER with the SID it points to, in one buffer aligned for the record.
class ProcessUser {
 public:
  static Result<ProcessUser> of_current_process() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return OsError{GetLastError()};
    const UniqueHandle token(raw);
    DWORD required = 0;
    // The first call only asks for the size. With no buffer it is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER and set required; any other failure is returned.
    if (!GetTokenInformation(token.get(), TokenUser, nullptr, 0, &required)) {
      const DWORD error = GetLastError();
      if (error != ERROR_INSUFFICIENT_BUFFER) return OsError{error};
    }
    ProcessUser user;
    // Rounds up to whole 8-byte elements so the buffer is both large enough and aligned for
    // TOKEN_USER. For example, required 44 gives (44 + 7) / 8 = 6 elements, which is 48 bytes.
    user.buffer_.resize((required + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    if (!GetTokenInformation(token.get(), TokenUser, user.buffer_.data(), required, &required)) {
      return OsError{GetLastError()};
    }
    return user;
  }

  // The SID lies inside buffer_, so this pointer is valid only while this object and its buffer
  // are.
  PSID sid() const { return reinterpret_cast<const TOKEN_USER*>(buffer_.data())->User.Sid; }

 private:
  std::vector<std::uint64_t> buffer_;
};

}  // namespace

Result<OwnUserOnlySecurity> OwnUserOnlySecurity::create() {
  const Result<ProcessUser> user = ProcessUser::of_current_process();
  if (!user) return user.error();

  EXPLICIT_ACCESS_W entry{};
  entry.grfAccessPermissions = FILE_ALL_ACCESS;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(user->sid());
  // A new list rather than an addition to an old one: this entry is the only one.
  PACL raw_dacl = nullptr;
  if (const DWORD error = SetEntriesInAclW(1, &entry, nullptr, &raw_dacl); error != ERROR_SUCCESS) {
    return OsError{error};
  }
  std::unique_ptr<ACL, LocalFreer> dacl(raw_dacl);

  auto descriptor = std::make_unique<SECURITY_DESCRIPTOR>();
  if (!InitializeSecurityDescriptor(descriptor.get(), SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(descriptor.get(), TRUE, dacl.get(), FALSE) ||
      // Nothing is inherited into the list from elsewhere.
      !SetSecurityDescriptorControl(descriptor.get(), SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return OsError{GetLastError()};
  }
  return OwnUserOnlySecurity(std::move(dacl), std::move(descriptor));
}

SECURITY_ATTRIBUTES OwnUserOnlySecurity::attributes() const {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor_.get();
  attributes.bInheritHandle = FALSE;
  return attributes;
}

}  // namespace quorvane
