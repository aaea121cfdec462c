// The WhatsApp worker: one queue step every 1.5 s for the life of the program.
#pragma once

#include <filesystem>

namespace tv {

class ShellApi;
class States;

// The shared state `dir`: the active shop's folder.
struct DataDir {
  static constexpr const char* kStateKey = "dir";
  std::filesystem::path path;
};

void spawn_wa_worker(ShellApi& app, States& states);

}  // namespace tv
