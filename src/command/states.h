// The shared states registered by the set-up step and looked up by type by
// the command entries. A state is registered once and lives for the process.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tv {

// The application data folder that holds shops.json and shops/.
struct RootDir {
  static constexpr const char* kStateKey = "root";
  std::filesystem::path path;
  // shops.json did not read at this start and was rebuilt; the first
  // app_info takes it, so the user is told once.
  std::atomic<bool> shops_rebuilt = false;
};

// The active shop's folder.
struct DataDir {
  static constexpr const char* kStateKey = "dir";
  std::filesystem::path path;
};

class States {
 public:
  template <class T>
  void put(std::shared_ptr<T> state) {
    std::lock_guard lk(mu_);
    map_.try_emplace(std::type_index(typeid(T)), std::move(state));
  }
  template <class T>
  T* get() const {
    std::lock_guard lk(mu_);
    auto it = map_.find(std::type_index(typeid(T)));
    return it == map_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

}  // namespace tv
