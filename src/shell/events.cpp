/*
 * Fans named events out to the open event streams of pages, keeping one queue of ready-framed
 * blocks per stream. A publish frames its block once, copies it into the matching queues under the
 * one mutex, then signals two ways: the condition variable wakes next(), and the on_change
 * callback lets a reader that does not block know when to call take(). Closing only sets flags
 * under that mutex; a subscriber stays listed until unsubscribe() removes it.
 */
#include "shell/events.h"

#include <algorithm>

namespace tv::shell {

namespace {
// A page that stops reading is cut off rather than kept in memory without end;
// it reconnects and starts afresh.
constexpr size_t kMaxQueued = 4096;
// Names and payloads are one line each in the stream's framing.
bool one_line(std::string_view event, std::string_view payload_json) {
  return event.find_first_of("\r\n") == std::string_view::npos &&
         payload_json.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::string EventHub::block(std::string_view event, std::string_view payload_json) {
  std::string b = "event: ";
  b += event;
  b += "\ndata: ";
  b += payload_json;
  b += "\n\n";
  return b;
}

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe(std::string label, std::string page) {
  auto s = std::make_shared<Subscriber>();
  s->label = std::move(label);
  s->page = std::move(page);
  {
    std::lock_guard lk(mu_);
    s->closed = closed_;
    // A page that opens more streams than it needs ends its oldest ones.
    size_t same = 0;
    // The new stream is not in the list yet, so it takes one of the places itself. With
    // kStreamsPerPage at 2 and two open streams for the page, the newest counts 1 and stays, the
    // older counts 2 and is closed.
    for (auto it = subs_.rbegin(); it != subs_.rend(); ++it) {
      if ((*it)->page != s->page || (*it)->closed) continue;
      if (++same >= kStreamsPerPage) (*it)->closed = true;
    }
    subs_.push_back(s);
  }
  cv_.notify_all();
  changed();
  return s;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber>& s) {
  std::lock_guard lk(mu_);
  s->closed = true;
  subs_.erase(std::remove(subs_.begin(), subs_.end(), s), subs_.end());
  cv_.notify_all();
}

void EventHub::on_change(std::function<void()> fn) {
  std::lock_guard lk(mu_);
  on_change_ = std::move(fn);
}

// The callback is copied under the lock and run after it is released, so it may call back into the
// hub without deadlocking on mu_.
void EventHub::changed() {
  std::function<void()> fn;
  {
    std::lock_guard lk(mu_);
    fn = on_change_;
  }
  if (fn) fn();
}

std::vector<std::string> EventHub::take(Subscriber& s) {
  std::lock_guard lk(mu_);
  std::vector<std::string> out(std::make_move_iterator(s.queue.begin()), std::make_move_iterator(s.queue.end()));
  s.queue.clear();
  return out;
}

// The caller must hold mu_. With 4096 blocks waiting, the new one is dropped and the subscriber
// closed; the blocks already queued stay.
void EventHub::push(Subscriber& s, const std::string& b) {
  if (s.queue.size() >= kMaxQueued) {
    s.closed = true;
    return;
  }
  s.queue.push_back(b);
}

void EventHub::publish(std::string_view window, std::string_view event, std::string_view payload_json) {
  if (!one_line(event, payload_json)) return;
  std::string b = block(event, payload_json);
  {
    std::lock_guard lk(mu_);
    for (auto& s : subs_)
      if (window.empty() || s->label == window) push(*s, b);
  }
  cv_.notify_all();
  changed();
}

void EventHub::publish_page(std::string_view page, std::string_view event, std::string_view payload_json) {
  if (page.empty() || !one_line(event, payload_json)) return;
  std::string b = block(event, payload_json);
  {
    std::lock_guard lk(mu_);
    for (auto& s : subs_)
      if (s->page == page) push(*s, b);
  }
  cv_.notify_all();
  changed();
}

bool EventHub::has(std::string_view label) const {
  std::lock_guard lk(mu_);
  return std::any_of(subs_.begin(), subs_.end(), [&](const auto& s) { return !s->closed && s->label == label; });
}

std::optional<std::string> EventHub::next(Subscriber& s, std::chrono::milliseconds wait) {
  std::unique_lock lk(mu_);
  cv_.wait_for(lk, wait, [&] { return s.closed || closed_ || !s.queue.empty(); });
  // Closing wins over queued blocks: what is left in a closed stream's queue is not handed out
  // here, though take() would still return it.
  if (s.closed || closed_ || s.queue.empty()) return std::nullopt;
  std::string b = std::move(s.queue.front());
  s.queue.pop_front();
  return b;
}

bool EventHub::closed(const Subscriber& s) const {
  std::lock_guard lk(mu_);
  return s.closed || closed_;
}

void EventHub::close() {
  {
    std::lock_guard lk(mu_);
    closed_ = true;
  }
  cv_.notify_all();
  changed();
}

}  // namespace tv::shell
