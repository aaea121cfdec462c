/*
 * Builds the messages of an update download and writes them as JSON. Each factory sets the kind
 * and the fields that kind uses, leaving the others at their defaults. The kind then decides in
 * to_json which keys are written, so a new kind needs a factory and a case of its own.
 */
#include "ipc/result_app.h"

namespace tv {

UpdateEvent UpdateEvent::started(uint64_t total, uint32_t attempt) {
  return {.kind = Kind::Started, .total = total, .attempt = attempt};
}
UpdateEvent UpdateEvent::progress(uint64_t downloaded, uint64_t total) {
  return {.kind = Kind::Progress, .total = total, .downloaded = downloaded};
}
UpdateEvent UpdateEvent::retrying(uint32_t attempt, uint64_t wait_s, std::string error) {
  return {.kind = Kind::Retrying, .attempt = attempt, .wait_s = wait_s, .error = std::move(error)};
}
UpdateEvent UpdateEvent::verified() { return {.kind = Kind::Verified}; }

// Assigning a fresh object drops whatever j held before; progress(512, 2048) gives event,
// downloaded 512 and total 2048, with no attempt key.
void to_json(ipc::ojson& j, const UpdateEvent& e) {
  j = ipc::ojson::object();
  switch (e.kind) {
    case UpdateEvent::Kind::Started:
      j["event"] = "started";
      j["total"] = e.total;
      j["attempt"] = e.attempt;
      break;
    case UpdateEvent::Kind::Progress:
      j["event"] = "progress";
      j["downloaded"] = e.downloaded;
      j["total"] = e.total;
      break;
    case UpdateEvent::Kind::Retrying:
      j["event"] = "retrying";
      j["attempt"] = e.attempt;
      j["waitS"] = e.wait_s;
      j["error"] = e.error;
      break;
    case UpdateEvent::Kind::Verified:
      j["event"] = "verified";
      break;
  }
}

}  // namespace tv
