#include "service/hub/core_spawn_win.h"

#include <windows.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "service/hub/command_line.h"

namespace quorvane {
namespace {

struct StderrPipe {
  UniqueHandle read;
  UniqueHandle write;  // inheritable: the core's end
};

Result<StderrPipe> create_stderr_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return OsError{GetLastError()};
  StderrPipe pipe{UniqueHandle(read), UniqueHandle(write)};
  if (!SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return OsError{GetLastError()};
  }
  return pipe;
}

// An inheritable duplicate of one of the service's standard handles, or none when the service
// has none (as a service does not). Only inheritable handles may be listed for the child, and
// the service's own handle is left as it is.
UniqueHandle inheritable_copy_of_std_handle(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return UniqueHandle(copy);
}

// A PROC_THREAD_ATTRIBUTE_HANDLE_LIST naming exactly the handles the core may inherit, so that
// no other inheritable handle of the service (sockets, another core's pipe) reaches it.
class InheritedHandleList {
 public:
  static Result<InheritedHandleList> create(std::vector<HANDLE> handles) {
    InheritedHandleList list(std::move(handles));
    if (!list.initialise()) return OsError{GetLastError()};
    return list;
  }
  InheritedHandleList(InheritedHandleList&& other) noexcept
      : handles_(std::move(other.handles_)),
        storage_(std::move(other.storage_)),
        initialised_(std::exchange(other.initialised_, false)) {}
  InheritedHandleList& operator=(InheritedHandleList&&) = delete;
  ~InheritedHandleList() {
    if (initialised_) DeleteProcThreadAttributeList(get());
  }

  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  explicit InheritedHandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}

  bool initialise() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);  // fails, reporting the size
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) return false;
    initialised_ = true;
    // The list refers to handles_ until the attribute list is deleted: both live in this object.
    return UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }

  std::vector<HANDLE> handles_;
  std::vector<std::byte> storage_;
  bool initialised_ = false;
};

}  // namespace

Result<SpawnedCore> spawn_core(const std::string& path, const std::string& arg) {
  Result<StderrPipe> pipe = create_stderr_pipe();
  if (!pipe) return pipe.error();
  const UniqueHandle std_input = inheritable_copy_of_std_handle(STD_INPUT_HANDLE);
  const UniqueHandle std_output = inheritable_copy_of_std_handle(STD_OUTPUT_HANDLE);

  std::vector<HANDLE> inherited{pipe->write.get()};
  if (std_input) inherited.push_back(std_input.get());
  if (std_output) inherited.push_back(std_output.get());
  Result<InheritedHandleList> handle_list = InheritedHandleList::create(std::move(inherited));
  if (!handle_list) return handle_list.error();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std_input.get();
  startup.StartupInfo.hStdOutput = std_output.get();
  startup.StartupInfo.hStdError = pipe->write.get();
  startup.lpAttributeList = handle_list->get();

  const std::wstring application = to_wide(path);
  std::wstring command_line = to_wide(core_command_line(path, arg));
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &created)) {
    return OsError{GetLastError()};
  }
  // The core holds its own copy of the write end now; ours closes when `pipe` goes, so the
  // reader sees the end of the stream once the core's copy is gone.
  return SpawnedCore{CoreProcess{UniqueHandle(created.hProcess), UniqueHandle(created.hThread)},
                     std::move(pipe->read)};
}

}  // namespace quorvane
