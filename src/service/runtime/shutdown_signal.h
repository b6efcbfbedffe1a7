#pragma once
// A one-shot signal without payload from the control handler to the hub server. Sending consumes
// the sender; the receiver also completes when the sender is destroyed unsent.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace quorvane {

namespace detail {
struct ShutdownState {
  std::mutex lock;
  bool fired = false;
  std::function<void()> waiter;

  void fire() {
    std::function<void()> waiter_to_call;
    {
      std::lock_guard guard(lock);
      if (fired) return;
      fired = true;
      waiter_to_call = std::move(waiter);
    }
    if (waiter_to_call) waiter_to_call();
  }
};
}  // namespace detail

class ShutdownSender {
 public:
  explicit ShutdownSender(std::shared_ptr<detail::ShutdownState> state)
      : state_(std::move(state)) {}
  ShutdownSender(ShutdownSender&&) noexcept = default;
  ShutdownSender& operator=(ShutdownSender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ShutdownSender() { release(); }

  // Consumes the sender: `std::move(sender).send()`.
  void send() && { release(); }

 private:
  void release() {
    if (auto state = std::exchange(state_, nullptr)) state->fire();
  }
  std::shared_ptr<detail::ShutdownState> state_;
};

class ShutdownReceiver {
 public:
  explicit ShutdownReceiver(std::shared_ptr<detail::ShutdownState> state)
      : state_(std::move(state)) {}

  // Calls `on_fired` once, at once if the signal has already completed, otherwise on the thread
  // that sends it (or destroys the sender). Only one waiter is supported.
  void on_fired(std::function<void()> on_fired) {
    {
      std::lock_guard guard(state_->lock);
      if (!state_->fired) {
        state_->waiter = std::move(on_fired);
        return;
      }
    }
    on_fired();
  }

  bool fired() const {
    std::lock_guard guard(state_->lock);
    return state_->fired;
  }

 private:
  std::shared_ptr<detail::ShutdownState> state_;
};

struct ShutdownSignal {
  ShutdownSender sender;
  ShutdownReceiver receiver;

  static ShutdownSignal create() {
    auto state = std::make_shared<detail::ShutdownState>();
    return {ShutdownSender(state), ShutdownReceiver(state)};
  }
};

}  // namespace quorvane
