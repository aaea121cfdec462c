// A lock handed over in the order it was asked for. With a plain mutex, a
// loop that lets go and takes it again at once usually wins it back, and a
// bill waiting at the counter waits for the whole loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tv {

class FairMutex {
 public:
  void lock() {
    std::unique_lock g(m_);
    const uint64_t ticket = next_++;
    turn_.wait(g, [&] { return serving_ == ticket; });
  }
  bool try_lock() {
    std::lock_guard g(m_);
    if (serving_ != next_) return false;
    ++next_;
    return true;
  }
  // How many hold it or wait for it.
  uint64_t queued() {
    std::lock_guard g(m_);
    return next_ - serving_;
  }
  void unlock() {
    {
      std::lock_guard g(m_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable turn_;
  uint64_t next_ = 0;     // guarded by m_
  uint64_t serving_ = 0;  // guarded by m_
};

}  // namespace tv
