// The program with its desktop windows, on an X server of its own (Xvfb)
// with no window manager: the page is served from the embedded table and its
// app_ready shows the window; the customer display, closing the main window
// and a second start are watched from a plain X client.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/settings.h"
#include "pc/shops.h"
#include "support.h"

// Last: Xlib's macros (Status, None, Bool) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tv {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kMainTitle = "Tavrelon POS";
constexpr const char* kDisplayTitle = "Tavrelon \u2014 Customer display";

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of the pipe the child writes to
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status;
      for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(100'000);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    if (out >= 0) ::close(out);
  }
  // The exit code once the child has ended, within `secs`; nothing if it still runs.
  std::optional<int> ended(int secs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts `argv` with `fd` of the child on a fresh pipe, stdout silenced.
void spawn(Child& c, std::vector<std::string> argv, int fd, const std::vector<std::string>& env) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(p[0]);
    if (p[1] != fd) {
      ::dup2(p[1], fd);
      ::close(p[1]);
    }
    if (fd != 1) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
    }
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(p[1]);
  c.out = p[0];
}

// Reads lines until one contains `want`, for up to `secs` seconds.
bool read_until(int fd, std::string& seen, const std::string& want, int secs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
  while (seen.find(want) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, n);
  }
  return true;
}

// True once `done` holds, tried every 50 ms for up to `secs` seconds.
bool eventually(const std::function<bool()>& done, int secs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A plain client of the test's X server: finds the program's shown windows
// by title and asks them to close as a window manager would.
class XClient {
 public:
  // A window can close between listing and reading it; Xlib's own handler
  // would end the test then, leaving the program running.
  explicit XClient(const std::string& name) : d_(XOpenDisplay(name.c_str())) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() {
    if (d_) XCloseDisplay(d_);
  }
  bool open() const { return d_ != nullptr; }

  // The shown top-level window with this title, or 0.
  ::Window find(const std::string& title) {
    ::Window root = DefaultRootWindow(d_), parent = 0, *kids = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(d_, root, &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d_, kids[i], &a) && a.map_state == IsViewable && name(kids[i]) == title) found = kids[i];
    }
    if (kids) XFree(kids);
    return found;
  }

  // Left, top, width and height; with no window manager a top-level window's
  // corner is its place on the screen.
  std::array<int, 4> geometry(::Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d_, w, &a);
    return {a.x, a.y, a.width, a.height};
  }

  // Whether the window tells a window manager that it takes the keyboard.
  bool takes_focus(::Window w) {
    XWMHints* h = XGetWMHints(d_, w);
    bool takes = !h || !(h->flags & InputHint) || h->input;
    if (h) XFree(h);
    return takes;
  }

  // The top-level window that has the keyboard.
  ::Window focus() {
    ::Window f = 0;
    int revert = 0;
    XGetInputFocus(d_, &f, &revert);
    ::Window root = DefaultRootWindow(d_);
    while (f != 0 && f != PointerRoot && f != root) {
      ::Window r = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d_, f, &r, &parent, &kids, &n)) return 0;
      if (kids) XFree(kids);
      if (parent == root) return f;
      f = parent;
    }
    return 0;
  }

  void ask_to_close(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
  }

 private:
  std::string name(::Window w) {
    Atom utf8 = XInternAtom(d_, "UTF8_STRING", False), type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False), 0, 256, False, utf8, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
      out.assign(reinterpret_cast<char*>(data), n);
    }
    if (data) XFree(data);
    return out;
  }

  Display* d_;
};

// An X server of the test's own; a test that can't have one fails.
class ShellDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::access(kXvfb, X_OK), 0) << kXvfb << " is not installed (scripts/install-deps.sh installs it)";
    spawn(xvfb_, {kXvfb, "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, 3, {});
    std::string number;
    ASSERT_TRUE(read_until(xvfb_.out, number, "\n", 30)) << "Xvfb did not start";
    number.pop_back();
    display_ = ":" + number;
    x_.emplace(display_);
    ASSERT_TRUE(x_->open()) << "no connection to Xvfb at " << display_;
  }

  void start(Child& app) {
    spawn(app, {TAVRELON_BINARY}, 2,
          {"DISPLAY=" + display_, "TAVRELON_DATA_DIR=" + data_.path().string(), "TAVRELON_TRACE_CALLS=1",
           "WAYLAND_DISPLAY=", "GDK_BACKEND=x11"});
  }

  // Starts the program and waits for its main window to be shown.
  void start_shown(Child& app, std::string& trace) {
    start(app);
    ASSERT_TRUE(read_until(app.out, trace, "tavrelon: window main shown\n", 120)) << trace;
    ASSERT_TRUE(eventually([&] { return x_->find(kMainTitle) != 0; }, 60)) << "no main window on the screen";
  }

  Child xvfb_;
  std::string display_;
  std::optional<XClient> x_;
  test::TempDir data_;
};

TEST_F(ShellDesktop, TheWindowOpensAndAppReadyShowsIt) {
  Child app;
  start(app);
  std::string trace;
  EXPECT_TRUE(read_until(app.out, trace, "tavrelon: call main app_ready\n", 90)) << trace;
  EXPECT_TRUE(read_until(app.out, trace, "tavrelon: window main shown\n", 30)) << trace;
  EXPECT_EQ(trace.find("not allowed"), std::string::npos) << trace;
}

// One monitor: the display opened at start is a plain 900x600 window that
// leaves the keyboard to the main window; a second start brings the running
// main window forward and leaves; closing the main window ends the program,
// display and all.
TEST_F(ShellDesktop, TheDisplayKeepsOffTheKeyboardAndEndsWithTheMainWindow) {
  {
    Child first;
    std::string trace;
    start_shown(first, trace);
    x_->ask_to_close(x_->find(kMainTitle));
    EXPECT_EQ(first.ended(60), std::optional<int>(0)) << "the program went on after its window closed";
  }
  {
    const auto shop = active_shop_dir(data_.path());
    auto key = load_vault_key(shop);
    ASSERT_TRUE(key) << key.error().message();
    auto conn = open_db(shop / "tavrelon.db", *key);
    ASSERT_TRUE(conn) << conn.error().message();
    EXPECT_TRUE(setting_set(*conn, setting_key::kDisplayOnStart, "1"));
    sqlite3_close_v2(*conn);
  }

  Child app;
  std::string trace;
  start_shown(app, trace);
  ASSERT_TRUE(read_until(app.out, trace, "tavrelon: window display shown\n", 90)) << trace;
  EXPECT_EQ(trace.find("window display shown full screen"), std::string::npos) << trace;
  ::Window display = 0;
  ASSERT_TRUE(eventually([&] { return (display = x_->find(kDisplayTitle)) != 0; }, 60));
  // In the screen's top right corner, clear of the main window's sidebar.
  EXPECT_EQ(x_->geometry(display), (std::array<int, 4>{1600 - 900, 0, 900, 600}));
  EXPECT_FALSE(x_->takes_focus(display));
  const ::Window main = x_->find(kMainTitle);
  EXPECT_TRUE(eventually([&] { return x_->focus() == main; }, 30)) << "the keyboard is not with the main window";

  Child second;
  start(second);
  EXPECT_EQ(second.ended(120), std::optional<int>(0)) << "the second start did not leave";
  EXPECT_TRUE(read_until(app.out, trace, "tavrelon: window main presented\n", 30)) << trace;
  EXPECT_EQ(x_->focus(), main);

  x_->ask_to_close(main);
  EXPECT_EQ(app.ended(60), std::optional<int>(0)) << "the program went on after its main window closed";
  EXPECT_EQ(x_->find(kDisplayTitle), 0u);
}

// The signal a shutdown or a log-out sends ends the program as its window's
// close does: the log is folded into the database, so the database file
// alone holds the last bill saved.
TEST_F(ShellDesktop, AShutdownSignalFoldsTheLogIntoTheDatabase) {
  Child app;
  std::string trace;
  start_shown(app, trace);
  const auto shop = active_shop_dir(data_.path());
  const fs::path wal = shop / "tavrelon.db-wal";
  auto key = load_vault_key(shop);
  ASSERT_TRUE(key) << key.error().message();
  {
    // Saved beside the program, which keeps the database open: the bill
    // stays in the log when this connection closes.
    auto conn = open_db(shop / "tavrelon.db", *key);
    ASSERT_TRUE(conn) << conn.error().message();
    EXPECT_TRUE(exec_batch(*conn, "INSERT INTO bills (timestamp, subtotal_paise, total_paise, payment_mode, kind, "
                                  "amount_paid_paise) VALUES (1709614800000, 38000, 38000, 'CASH', 'sale', 38000)"));
    sqlite3_close_v2(*conn);
  }
  ASSERT_TRUE(fs::exists(wal));

  ASSERT_EQ(::kill(app.pid, SIGTERM), 0);
  EXPECT_EQ(app.ended(60), std::optional<int>(0)) << trace;
  EXPECT_FALSE(fs::exists(wal)) << "the last bill is still only in the log";
  auto conn = open_db(shop / "tavrelon.db", *key);
  ASSERT_TRUE(conn) << conn.error().message();
  EXPECT_EQ(*query_int(*conn, "SELECT count(*) FROM bills"), 1);
  sqlite3_close_v2(*conn);
}

// A holder of the shop that never answers: the second start says so in a
// dialog, and ends when the dialog is closed.
TEST_F(ShellDesktop, AStartThatFindsTheShopHeldSaysSoOnScreen) {
  const auto lock_path = data_.path() / "tavrelon.lock";
  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  Child app;
  start(app);
  std::string trace;
  EXPECT_TRUE(read_until(app.out, trace, "tavrelon: dialog: Tavrelon is already open on this PC", 120)) << trace;
  // In Hindi too: the shop's language is not known before a window opens.
  EXPECT_TRUE(read_until(app.out, trace, "तवरेलोन इस कंप्यूटर पर पहले से खुला है", 30)) << trace;
  ::Window dialog = 0;
  ASSERT_TRUE(eventually([&] { return (dialog = x_->find(kMainTitle)) != 0; }, 60)) << "no dialog on the screen";
  x_->ask_to_close(dialog);
  EXPECT_EQ(app.ended(60), std::optional<int>(1));
  ::close(lock);
}

}  // namespace
}  // namespace tv
