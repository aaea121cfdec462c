// Serve mode's event hub: each page that holds the event stream open is one
// subscriber, with the window label its page was served as. Events for a
// label reach that label's pages; the core's events for every window reach
// all of them. A page holds at most kStreamsPerPage streams: a newer one
// ends its oldest. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::shell {

class EventHub {
 public:
  struct Subscriber {
    std::string label;
    std::string page;
    std::deque<std::string> queue;  // SSE blocks, oldest first
    bool closed = false;
  };

  static constexpr size_t kStreamsPerPage = 2;

  std::shared_ptr<Subscriber> subscribe(std::string label, std::string page);
  void unsubscribe(const std::shared_ptr<Subscriber>& s);

  // To every page of `window`, or to all pages when it is empty.
  void publish(std::string_view window, std::string_view event, std::string_view payload_json);
  // To the pages with this page id only.
  void publish_page(std::string_view page, std::string_view event, std::string_view payload_json);
  bool has(std::string_view label) const;

  // The next SSE block for the subscriber, waiting up to `wait`; nothing on
  // timeout, and nothing once the subscriber or the hub is closed.
  std::optional<std::string> next(Subscriber& s, std::chrono::milliseconds wait);
  // Every queued block, without waiting.
  std::vector<std::string> take(Subscriber& s);
  // Called, outside the hub's lock, after anything was queued or closed.
  void on_change(std::function<void()> fn);
  bool closed(const Subscriber& s) const;
  // Ends every stream, for good.
  void close();

  static std::string block(std::string_view event, std::string_view payload_json);

 private:
  void push(Subscriber& s, const std::string& block);
  void changed();
  mutable std::mutex mu_;
  std::function<void()> on_change_;  // set before any stream opens
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Subscriber>> subs_;
  bool closed_ = false;
};

}  // namespace tv::shell
