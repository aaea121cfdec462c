// What the offer posters are made from (the items worth showing and the
// pairs bought together) and the saving of a finished poster picture.
//
// Reads items, bills and their lines; writes only picture files. Call
// load_poster_data with `Db` locked.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "ipc/record.h"

namespace tv {

struct PosterItem {
  int64_t id = 0;
  std::string name;  // with the variant after a blank
  std::string category;
  int64_t price_paise = 0;
  double stock = 0;
  double min_stock = 0;
  std::string unit;
  int64_t use_count = 0;
  double sold_recent = 0;  // on sale bills of the last 14 days
  bool sold_month = false;  // on any bill of the last 30 days
};

struct PosterData {
  std::vector<PosterItem> items;                  // at most 2000
  std::vector<std::array<int64_t, 3>> combos;     // smaller id, larger id, sale bills; at most 20
};

Result<PosterData> load_poster_data(sqlite3* conn, int64_t now);

// The largest poster picture taken, decoded.
inline constexpr size_t kMaxPosterBytes = 12'582'912;

// Writes a JPEG data URL's picture as Tavrelon_Offer_<now ms>.jpg in
// `folder` (made with its parents); answers the file's full path.
Result<std::string> save_poster_picture(const std::filesystem::path& folder, std::string_view data_url);

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<PosterItem> {
  static constexpr std::string_view name = "PosterItem";
  static constexpr auto fields = std::tuple{
      req("id", &PosterItem::id),         req("name", &PosterItem::name),
      req("category", &PosterItem::category), req("pricePaise", &PosterItem::price_paise),
      req("stock", &PosterItem::stock),   req("minStock", &PosterItem::min_stock),
      req("unit", &PosterItem::unit),     req("useCount", &PosterItem::use_count),
      req("soldRecent", &PosterItem::sold_recent), req("soldMonth", &PosterItem::sold_month)};
};

template <>
struct Record<PosterData> {
  static constexpr std::string_view name = "PosterData";
  static constexpr auto fields = std::tuple{req("items", &PosterData::items), req("combos", &PosterData::combos)};
};

}  // namespace tv::ipc
