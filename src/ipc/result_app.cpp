#include "ipc/result_app.h"

namespace tv::ipc {

void to_json(ojson& j, const OtpInfo& i) {
  j = ojson::object();
  j["required"] = i.required;
  j["whatsapp"] = i.whatsapp;
  j["api"] = i.api;
  j["apiMissingSetup"] = i.api_missing_setup;
}

void to_json(ojson& j, const OtpWay& w) {
  j = ojson::object();
  j["way"] = w.way;
  j["ok"] = w.ok;
  j["detail"] = w.detail;
}

void to_json(ojson& j, const OtpChallenge& c) {
  j = ojson::object();
  j["challengeId"] = c.challenge_id;
  j["expiresAt"] = c.expires_at;
  j["phone"] = c.phone;
  j["ways"] = c.ways;
}

void to_json(ojson& j, const PullResult& r) {
  j = ojson::object();
  j["applied"] = r.applied;
  j["skipped"] = r.skipped;
  j["newestSyncedAt"] = r.newest_synced_at;
}

void to_json(ojson& j, const RestoreResult& r) {
  j = ojson::object();
  j["saved"] = r.saved;
  j["skipped"] = r.skipped;
  j["newestSyncedAt"] = r.newest_synced_at;
}

void to_json(ojson& j, const ThisPcInfo& i) {
  j = ojson::object();
  j["phone"] = i.phone;
  j["shopName"] = i.shop_name;
  j["deviceCode"] = i.device_code;
  j["bills"] = i.bills;
  j["lastBillAt"] = i.last_bill_at;
  j["linkedAt"] = i.linked_at;
}

void to_json(ojson& j, const UpdateInfo& i) {
  j = ojson::object();
  j["version"] = i.version;
  j["current"] = i.current;
  j["notes"] = i.notes;
  j["date"] = i.date;
  j["downloaded"] = i.downloaded;
}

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

void to_json(ojson& j, const UpdateEvent& e) {
  j = ojson::object();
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

}  // namespace tv::ipc
