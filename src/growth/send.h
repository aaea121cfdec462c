// The campaign send: the one road by which campaign and automation messages
// reach the WhatsApp queue, with their campaign row, reward coupons,
// feedback requests and recipient rows.
//
// Takes `Db` itself, chunk by chunk: call it without holding the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "db/mod.h"
#include "ipc/args_growth.h"
#include "ipc/args_whatsapp.h"
#include "ipc/record.h"

namespace tv {

struct SendResult {
  int64_t campaign_id = 0;
  int64_t queued = 0;
  int64_t duplicate = 0;
  int64_t opted_out = 0;
  int64_t not_customer = 0;
  int64_t invalid = 0;
  bool operator==(const SendResult&) const = default;
};

inline constexpr size_t kMaxCampaignMessages = 5000;
// Messages written under one taking of the lock, in one transaction.
inline constexpr size_t kSendChunk = 200;

// The checks first (count, WhatsApp mode, kind and name, reward kind), which
// write nothing; then the messages in chunks, each committed on its own with
// `committed` called after it, the first with the campaign row. A failure in
// the first chunk keeps nothing; a later one keeps the chunks before it and
// answers Conflict "{n} of {m} messages were handed to the queue; the rest
// failed: " and the error's text. `media_dir` is the shop's `wa-media` folder.
// `lock` takes the database lock and checks the sender's right in that hold,
// for each chunk.
Result<SendResult> send_campaign(const std::function<Result<DbLock>()>& lock, const std::filesystem::path& media_dir,
                                 const NewCampaign& campaign,
                                 const std::vector<CampaignMessage>& messages, const std::function<void()>& committed);

// "₹50 off" for whole rupees, else "₹12.50 off"; "10% off" for a percent.
std::string reward_offer_text(std::string_view kind, int64_t value);

// Whether `phone` is the customer's own number: the live customer's stored
// number and `phone`, as digits, are equal, or one is "91" and the other's
// ten digits.
Result<bool> customer_holds_number(sqlite3* conn, int64_t customer_id, std::string_view phone);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<SendResult> {
  static constexpr std::string_view name = "SendResult";
  static constexpr auto fields = std::tuple{
      req("campaignId", &SendResult::campaign_id), req("queued", &SendResult::queued),
      req("duplicate", &SendResult::duplicate),    req("optedOut", &SendResult::opted_out),
      req("notCustomer", &SendResult::not_customer), req("invalid", &SendResult::invalid)};
};

}  // namespace tv::ipc
