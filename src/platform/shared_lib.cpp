/*
 * Opens libraries through a process-wide table keyed by file name and looks up symbols in them.
 * Only successful opens are stored, so a failed one is tried again at the next call.
 */
#include "platform/shared_lib.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace tv::platform {

Result<void*> open_shared_lib(const char* file) {
  static std::mutex mu;
  static std::map<std::string, void*> open;
  // Held across dlopen, so threads asking at the same moment share one open.
  std::lock_guard lk(mu);
  if (auto it = open.find(file); it != open.end()) return it->second;
  void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    return AppError::invalid(std::string(file) + " could not be loaded: " + (why ? why : "unknown reason"));
  }
  open.emplace(file, lib);
  return lib;
}

Result<void*> symbol_address(void* lib, const char* file, const char* name) {
  dlerror();
  void* p = dlsym(lib, name);
  if (!p) return AppError::invalid(std::string(file) + " has no " + name);
  return p;
}

}  // namespace tv::platform
