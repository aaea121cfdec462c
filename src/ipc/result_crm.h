// Result records of the customer insight: one customer's figures and
// segment (`CrmCustomer`), the customer dashboard and the customer profile.
// Written only; nothing reads them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/record.h"
#include "ipc/writer.h"

namespace tv {

// The codes are those of `parse_segment`; JSON writes the name.
enum class CrmSegment : int { Vip = 0, New, AtRisk, Lost, Regular, Occasional, NoVisits };
// Indexed by the enum's code, so the order must be that of CrmSegment: AtRisk is 2 and finds
// "at_risk". A new segment needs its name at the same position here and in the TsType text below.
inline constexpr std::string_view kCrmSegmentNames[] = {"vip",     "new",        "at_risk",  "lost",
                                                        "regular", "occasional", "no_visits"};
// The segment must be one of the seven enumerators, since its code is used as the index without a
// range check. The returned view points at a string literal and stays valid for the whole run.
inline std::string_view crm_segment_name(CrmSegment s) { return kCrmSegmentNames[static_cast<int>(s)]; }
// Declared in the namespace of the enum, where argument-dependent lookup finds it when a record
// with a segment is written.
void to_json(ipc::ojson& j, CrmSegment s);

// One customer's figures. The defaults already describe a customer without visits: zero visits,
// days_since of -1 and the segment NoVisits agree with one another.
struct CrmCustomer {
  int64_t id = 0;
  std::string name;
  std::string phone;  // "" for none
  int64_t visits = 0;  // sale bills
  // Returns are taken off here but are not counted in visits, so dividing this by visits gives a
  // net figure per sale bill.
  int64_t spend_paise = 0;  // sales less returns, all time
  int64_t avg_bill_paise = 0;
  int64_t first_visit = 0;
  int64_t last_visit = 0;
  // 0 is a real answer, a visit less than a day or a calendar day ago, so test for -1 before
  // comparing.
  int64_t days_since = -1;  // -1 without visits
  CrmSegment segment = CrmSegment::NoVisits;
  int64_t udhaar_paise = 0;
  // A member with no points has 0, while a customer outside the programme has no value at all.
  std::optional<int64_t> points;  // none unless the programme is on and they are a member
  // Without a year, so an age cannot be worked out from it; 9 March is "03-09".
  std::string birthday;  // "MM-DD" or ""
  bool birthday_soon = false;
};

// One segment's share of the dashboard: how many customers it has and what they spent.
struct CrmSegmentCount {
  CrmSegment segment = CrmSegment::NoVisits;
  int64_t count = 0;
  int64_t spend_paise = 0;
};

// A suggested step for the shop. The kind is a plain string, so the compiler does not catch a
// misspelt one.
struct CrmAction {
  std::string kind;  // "win_back", "birthdays", "udhaar", "welcome_new", "lost" or "unhappy"
  int64_t count = 0;
  int64_t value_paise = 0;
};

// Figures for the whole shop. Revenue is in paise and split between returning, new and walk-in
// customers.
struct CrmDashboard {
  int64_t customers = 0;
  int64_t active = 0;
  int64_t new30 = 0;
  // A whole number, so 42 stands for 42 percent and fractions are not kept.
  int64_t repeat_rate = 0;  // percent
  int64_t returning_revenue_paise = 0;
  int64_t new_revenue_paise = 0;
  int64_t walkin_revenue_paise = 0;
  int64_t walkin_share = 0;  // percent of the last 30 days' sale bills
  // One entry for each CrmSegment, so a segment without customers is still listed, with a count of
  // 0.
  std::vector<CrmSegmentCount> segments;  // always seven
  // Unlike segments, this list can be empty.
  std::vector<CrmAction> actions;  // those with a count above 0
  bool loyalty_on = false;
  int64_t members = 0;
};

struct CrmTopItem {
  std::string name;
  double qty = 0;
  int64_t spend_paise = 0;
};

struct CrmMonth {
  // Year first and a two-digit month, so comparing the strings also orders the months by time.
  std::string month;  // "2026-03"
  int64_t spend_paise = 0;
  int64_t visits = 0;
};

struct CrmRecentBill {
  int64_t id = 0;
  int64_t timestamp = 0;
  int64_t total_paise = 0;
  std::string payment_mode;
  // A bill with two lines of five pieces each counts 2 here, not 10.
  int64_t items = 0;  // lines, not quantity
};

// Everything shown for one customer. It holds the same CrmCustomer record as its base and adds
// history, favourite items and loyalty details.
struct CrmProfile {
  CrmCustomer customer;
  std::string address;
  int64_t created_at = 0;
  int64_t visit_gap_days = 0;
  std::vector<CrmTopItem> top_items;
  // The opposite order to recent_bills, so take the newest month from the end and the newest bill
  // from the front.
  std::vector<CrmMonth> months;  // six, oldest first
  std::vector<CrmRecentBill> recent_bills;  // newest first
  bool loyalty_on = false;
  bool member = false;
  std::string tier;
  int64_t lifetime_points = 0;
  std::optional<int64_t> referred_by_id;
  std::string referred_by_name;
  int64_t referrals = 0;
  // With 4 stamps collected of 10 needed the pair is (4, 10). It has no value when there is no
  // stamp count to show.
  std::optional<std::pair<int64_t, int64_t>> stamps;  // [have, need]
};

}  // namespace tv

namespace tv::ipc {

// The type is spelled out because a segment is written as a string. The text must name the same
// seven values as kCrmSegmentNames, or the declared type and the JSON would disagree.
template <>
struct TsType<CrmSegment> {
  static constexpr std::string_view text =
      "'vip' | 'new' | 'at_risk' | 'lost' | 'regular' | 'occasional' | 'no_visits'";
};

// The segment key takes its JSON form from to_json and its TypeScript form from the TsType above.
template <>
struct Record<CrmCustomer> {
  static constexpr std::string_view name = "CrmCustomer";
  static constexpr auto fields = std::tuple{
      req("id", &CrmCustomer::id),
      req("name", &CrmCustomer::name),
      req("phone", &CrmCustomer::phone),
      req("visits", &CrmCustomer::visits),
      req("spendPaise", &CrmCustomer::spend_paise),
      req("avgBillPaise", &CrmCustomer::avg_bill_paise),
      req("firstVisit", &CrmCustomer::first_visit),
      req("lastVisit", &CrmCustomer::last_visit),
      req("daysSince", &CrmCustomer::days_since),
      req("segment", &CrmCustomer::segment),
      req("udhaarPaise", &CrmCustomer::udhaar_paise),
      req("points", &CrmCustomer::points),
      req("birthday", &CrmCustomer::birthday),
      req("birthdaySoon", &CrmCustomer::birthday_soon)};
};

template <>
struct Record<CrmSegmentCount> {
  static constexpr std::string_view name = "CrmSegmentCount";
  static constexpr auto fields = std::tuple{req("segment", &CrmSegmentCount::segment),
                                            req("count", &CrmSegmentCount::count),
                                            req("spendPaise", &CrmSegmentCount::spend_paise)};
};

template <>
struct Record<CrmAction> {
  static constexpr std::string_view name = "CrmAction";
  static constexpr auto fields = std::tuple{req("kind", &CrmAction::kind), req("count", &CrmAction::count),
                                            req("valuePaise", &CrmAction::value_paise)};
};

// The lists under segments and actions use the mappings of CrmSegmentCount and CrmAction above.
template <>
struct Record<CrmDashboard> {
  static constexpr std::string_view name = "CrmDashboard";
  static constexpr auto fields = std::tuple{
      req("customers", &CrmDashboard::customers),
      req("active", &CrmDashboard::active),
      req("new30", &CrmDashboard::new30),
      req("repeatRate", &CrmDashboard::repeat_rate),
      req("returningRevenuePaise", &CrmDashboard::returning_revenue_paise),
      req("newRevenuePaise", &CrmDashboard::new_revenue_paise),
      req("walkinRevenuePaise", &CrmDashboard::walkin_revenue_paise),
      req("walkinShare", &CrmDashboard::walkin_share),
      req("segments", &CrmDashboard::segments),
      req("actions", &CrmDashboard::actions),
      req("loyaltyOn", &CrmDashboard::loyalty_on),
      req("members", &CrmDashboard::members)};
};

template <>
struct Record<CrmTopItem> {
  static constexpr std::string_view name = "CrmTopItem";
  static constexpr auto fields = std::tuple{req("name", &CrmTopItem::name), req("qty", &CrmTopItem::qty),
                                            req("spendPaise", &CrmTopItem::spend_paise)};
};

template <>
struct Record<CrmMonth> {
  static constexpr std::string_view name = "CrmMonth";
  static constexpr auto fields = std::tuple{req("month", &CrmMonth::month), req("spendPaise", &CrmMonth::spend_paise),
                                            req("visits", &CrmMonth::visits)};
};

template <>
struct Record<CrmRecentBill> {
  static constexpr std::string_view name = "CrmRecentBill";
  static constexpr auto fields = std::tuple{
      req("id", &CrmRecentBill::id), req("timestamp", &CrmRecentBill::timestamp),
      req("totalPaise", &CrmRecentBill::total_paise), req("paymentMode", &CrmRecentBill::payment_mode),
      req("items", &CrmRecentBill::items)};
};

// The customer is nested under its own key and not spread into the profile, so its id, name and
// phone are read through customer.
template <>
struct Record<CrmProfile> {
  static constexpr std::string_view name = "CrmProfile";
  static constexpr auto fields = std::tuple{
      req("customer", &CrmProfile::customer),
      req("address", &CrmProfile::address),
      req("createdAt", &CrmProfile::created_at),
      req("visitGapDays", &CrmProfile::visit_gap_days),
      req("topItems", &CrmProfile::top_items),
      req("months", &CrmProfile::months),
      req("recentBills", &CrmProfile::recent_bills),
      req("loyaltyOn", &CrmProfile::loyalty_on),
      req("member", &CrmProfile::member),
      req("tier", &CrmProfile::tier),
      req("lifetimePoints", &CrmProfile::lifetime_points),
      req("referredById", &CrmProfile::referred_by_id),
      req("referredByName", &CrmProfile::referred_by_name),
      req("referrals", &CrmProfile::referrals),
      req("stamps", &CrmProfile::stamps)};
};

}  // namespace tv::ipc
