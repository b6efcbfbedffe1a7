#pragma once
// Cuts the core process's standard-error byte stream into log lines. The stream arrives in
// reads of any size, so a line (or a UTF-8 sequence) may span several of them.

#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

class CoreStderrLines {
 public:
  using Sink = std::function<void(std::string line)>;

  explicit CoreStderrLines(Sink sink) : sink_(std::move(sink)) {}

  // Hands every line that `bytes` completes to the sink: the bytes before a line feed, with one
  // carriage return directly before it removed. Returns false once a line was not valid UTF-8;
  // that line is dropped and the stream is done: nothing more is handed on.
  bool feed(std::string_view bytes);

  // End of stream: bytes after the last line feed form a final line.
  void finish();

 private:
  bool emit(std::string_view line);

  Sink sink_;
  std::string pending_;  // bytes of a line whose line feed has not arrived yet
  bool stopped_ = false;
};

}  // namespace quorvane
