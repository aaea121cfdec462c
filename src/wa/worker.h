// The WhatsApp worker: one queue step every 1.5 s for the life of the program.
#pragma once

namespace tv {

class ShellApi;
class States;

void spawn_wa_worker(ShellApi& app, States& states);

}  // namespace tv
