/*
 * Installs a zip package over the program folder by renames. The package is checked and unpacked
 * whole into a temporary folder beside the program first, so a broken one fails before a program
 * file is touched. Then the files move in one by one, each old version going to a second temporary
 * folder, and a failed move has Swap undo the earlier ones before the error is returned. Files the
 * package doesn't name stay as they are. Both folders lie next to the program's because rename
 * can't cross file systems.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/text.h"
#include "platform/random.h"
#include "updater/updater.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;  // relative, '/'-separated
  bool dir = false;
  // Stands for entries that carry no Unix mode.
  mode_t mode = 0644;
  zip_uint64_t index = 0;
};

AppError fail(const std::string& why) { return AppError::invalid(why); }
AppError sys_fail(const std::string& what, const fs::path& p) {
  return fail(what + " " + p.string() + ": " + std::strerror(errno));
}

// A name that stays inside the folder: relative, no "." or ".." part.
bool safe_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  // A folder's name ends in "/" and would otherwise give an empty last part; "a//b" and "a/../b"
  // are still refused by the loop.
  if (name.back() == '/') name.remove_suffix(1);
  while (true) {
    size_t at = name.find('/');
    std::string_view part = name.substr(0, at);
    if (part.empty() || part == "." || part == "..") return false;
    if (at == std::string_view::npos) return true;
    name.remove_prefix(at + 1);
  }
}

Result<std::vector<Entry>> entries_of(zip_t* z) {
  std::vector<Entry> out;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) return fail("the package's entry " + std::to_string(i) + " has no name");
    if (!safe_name(name)) return fail("the package holds a name outside the program folder: " + std::string(name));
    Entry e{.name = name, .index = static_cast<zip_uint64_t>(i)};
    e.dir = e.name.back() == '/';
    if (e.dir) e.name.pop_back();
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(z, e.index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
      // The upper 16 bits hold the Unix mode with its file type, which is how a symbolic link is
      // told and refused below. A mode of 0 says nothing and keeps the default.
      mode_t mode = attr >> 16;
      if (mode != 0) {
        bool plain = e.dir ? S_ISDIR(mode) : S_ISREG(mode);
        if (!plain) return fail("the package holds a link or special file: " + e.name);
        // Drops the set-user and set-group bits and write access for group and others: 0775
        // becomes 0755, 0666 becomes 0644.
        e.mode = mode & 0755;
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

Status sync_path(const fs::path& p, int flags) {
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return sys_fail("can't open", p);
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return sys_fail("can't sync", p);
  return {};
}

Status write_entry(zip_t* z, const Entry& e, const fs::path& to) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> in(zip_fopen_index(z, e.index, 0), zip_fclose);
  if (!in) return fail("the package's " + e.name + " does not read: " + zip_strerror(z));
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first. The umask
  // may trim the mode given here, so fchmod sets it exactly at the end.
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, e.mode | 0600);
  if (fd < 0) return sys_fail("can't write", to);
  char buf[65536];
  zip_int64_t got;
  while ((got = zip_fread(in.get(), buf, sizeof buf)) > 0) {
    // write may take less than it was given, so the rest is sent from where it stopped.
    for (zip_int64_t done = 0; done < got;) {
      ssize_t w = ::write(fd, buf + done, static_cast<size_t>(got - done));
      if (w < 0) {
        ::close(fd);
        return sys_fail("can't write", to);
      }
      done += w;
    }
  }
  // A failed read leaves got below 0. The sync has to come before the later rename, or a power cut
  // could leave an empty file under the program's name.
  bool ok = got == 0 && ::fchmod(fd, e.mode) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return got < 0 ? fail("the package's " + e.name + " does not read") : sys_fail("can't write", to);
  return {};
}

Status unpack(zip_t* z, const std::vector<Entry>& entries, const fs::path& staging) {
  if (::mkdir(staging.c_str(), 0755) != 0) return sys_fail("can't make", staging);
  std::vector<fs::path> dirs{staging};
  for (const auto& e : entries) {
    const fs::path to = staging / e.name;
    std::error_code ec;
    fs::create_directories(e.dir ? to : to.parent_path(), ec);
    if (ec) return fail("can't make " + to.parent_path().string() + ": " + ec.message());
    if (e.dir) {
      dirs.push_back(to);
      continue;
    }
    dirs.push_back(to.parent_path());
    TV_CHECK(write_entry(z, e, to));
  }
  // Done last, when the folders hold their files: syncing a file doesn't make its name in the
  // folder durable.
  for (const auto& d : dirs) TV_CHECK(sync_path(d, O_RDONLY | O_DIRECTORY));
  return {};
}

// The moves done so far, undone in reverse on a failure.
struct Swap {
  fs::path dir, staging, aside;
  std::vector<fs::path> made_dirs;     // folders created in the program folder
  std::vector<std::string> set_aside;  // old files moved to `aside`
  std::vector<std::string> placed;     // new files moved in

  // New files leave first, then the old return, and the made folders go last, deepest first, since
  // rmdir takes only empty ones. Results are ignored, so each step is tried even if another
  // failed.
  void undo() {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) ::rename((dir / *it).c_str(), (staging / *it).c_str());
    for (auto it = set_aside.rbegin(); it != set_aside.rend(); ++it)
      ::rename((aside / *it).c_str(), (dir / *it).c_str());
    for (auto it = made_dirs.rbegin(); it != made_dirs.rend(); ++it) ::rmdir(it->c_str());
  }

  Status make_parents(const fs::path& root, const fs::path& rel, bool record) {
    fs::path at = root;
    for (const auto& part : rel.parent_path()) {
      at /= part;
      struct stat st{};
      // lstat doesn't follow links, so a link standing where a folder should be stops the install.
      if (::lstat(at.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
          errno = ENOTDIR;
          return sys_fail("can't place files under", at);
        }
        continue;
      }
      if (::mkdir(at.c_str(), 0755) != 0) return sys_fail("can't make", at);
      if (record) made_dirs.push_back(at);
    }
    return {};
  }

  // For "bin/app", the old file goes to aside/bin/app and the new one comes from staging/bin/app.
  // Each move is recorded right after it succeeds, so undo knows of the first even when the second
  // fails.
  Status move_in(const std::string& rel) {
    const fs::path target = dir / rel;
    TV_CHECK(make_parents(dir, rel, true));
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return sys_fail("can't replace", target);
      }
      TV_CHECK(make_parents(aside, rel, false));
      if (::rename(target.c_str(), (aside / rel).c_str()) != 0) return sys_fail("can't move aside", target);
      set_aside.push_back(rel);
    }
    if (::rename((staging / rel).c_str(), target.c_str()) != 0) return sys_fail("can't move in", target);
    placed.push_back(rel);
    return {};
  }
};

std::string sibling_name(const fs::path& dir, const char* what) {
  return "." + dir.filename().string() + "." + what + "-" + to_hex(platform::random_bytes(4));
}

}  // namespace

Status install_package(const std::vector<uint8_t>& package, const fs::path& program_dir) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves the buffer with the caller, so the package must outlive the archive. Opening
  // hands the source to the archive only on success, hence the free on failure.
  zip_source_t* src = zip_source_buffer_create(package.data(), package.size(), 0, &err);
  zip_t* raw = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  if (!raw) {
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    if (src) zip_source_free(src);
    return fail("the package is not a zip archive: " + why);
  }
  zip_error_fini(&err);
  std::unique_ptr<zip_t, decltype(&zip_discard)> z(raw, zip_discard);
  TV_TRY(auto entries, entries_of(z.get()));
  if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.dir; }))
    return fail("the package holds no files");

  // Made absolute because a bare relative name has an empty parent.
  const fs::path dir = fs::absolute(program_dir).lexically_normal();
  const fs::path parent = dir.parent_path();
  Swap swap{.dir = dir, .staging = parent / sibling_name(dir, "update"), .aside = parent / sibling_name(dir, "old")};
  auto clean = [&] {
    std::error_code ec;
    fs::remove_all(swap.staging, ec);
    fs::remove_all(swap.aside, ec);
  };
  if (auto st = unpack(z.get(), entries, swap.staging); !st) {
    clean();
    return st;
  }
  if (::mkdir(swap.aside.c_str(), 0700) != 0) {
    auto e = sys_fail("can't make", swap.aside);
    clean();
    return e;
  }
  for (const auto& e : entries) {
    // Folders are made by make_parents when a file needs them, so an empty folder in the package
    // is not created.
    if (e.dir) continue;
    if (auto st = swap.move_in(e.name); !st) {
      // Undo must run before clean, which deletes the folder holding the old files.
      swap.undo();
      clean();
      return st;
    }
  }
  clean();
  (void)sync_path(dir, O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace tv
