#include <gtest/gtest.h>

#include <random>

#include "catalog/products.h"
#include "catalog/search.h"
#include "catalog_fixture.h"

namespace tv {
namespace {

using Search = test::CatalogDb;

TEST(FtsQuery, CutsLowerCasesQuotesAndKeepsSixTokens) {
  struct Case { const char* typed; const char* query; };  // "" for none
  for (const auto& c : std::initializer_list<Case>{
           {"Rs.5/- pen", R"("rs"* AND "5"* AND "pen"*)"},
           {"Rice-Basmati 5 kg", R"("rice"* AND "basmati"* AND "5"* AND "kg"*)"},
           {"a b c d e f g h", R"("a"* AND "b"* AND "c"* AND "d"* AND "e"* AND "f"*)"},
           {"  \t\u3000 ", ""},
           {"--- ... \u0964\u0964", ""},
           {"\u201Cchai\u201D dal\u0964", R"("chai"* AND "dal"*)"},
           {"\u2018ATTA\u2019\u2014Gold\u2013x", R"("atta"* AND "gold"* AND "x"*)"},
           {"\u039F\u0394\u039F\u03A3", "\"\u03BF\u03B4\u03BF\u03C2\"*"},  // final sigma
           {"100% tea_leaf \"x", R"("100"* AND "tea"* AND "leaf"* AND "x"*)"},
           {"\u0926\u093E\u0932 \u0965", "\"\u0926\u093E\u0932\"* AND \"\u0965\"*"},
       }) {
    auto q = fts_query_from_text(c.typed);
    if (*c.query == 0) EXPECT_FALSE(q) << c.typed;
    else EXPECT_EQ(q.value_or("<none>"), c.query) << c.typed;
  }
}

TEST_F(Search, FindsByPrefixesIgnoringCaseAndDiacritics) {
  const int64_t cafe = add("cafe latte");
  add("Tea");
  auto hits = search_items_fts(conn(), "CAF\u00C9", 8);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().id, cafe);
  EXPECT_EQ(search_items_fts(conn(), "\u201Clat\u201D\u0964", 8)->size(), 1u);
  const int64_t accented = add("Caf\u00E9 Mocha");
  hits = search_items_fts(conn(), "cafe", 8);
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_TRUE(hits->front().id == accented || hits->back().id == accented);
}

TEST_F(Search, ExactBarcodeAnswersThatItemAlone) {
  auto f = form("Pen blue");
  f.barcode = "8901";
  const int64_t pen = add(f);
  add("8901 pen refill");
  auto hits = search_items_fts(conn(), " 8901 ", 8);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ(hits->front().id, pen);
}

TEST_F(Search, BarcodeLookupIsOneProbeOfThePartialIndex) {
  auto plan = Stmt::prepare(conn(), "EXPLAIN QUERY PLAN SELECT " + std::string(kCatalogColumns) +
                                        " FROM items i WHERE i.barcode = ?1 AND i.barcode <> '' AND "
                                        "i.is_deleted = 0 LIMIT 1");
  ASSERT_TRUE(plan);
  std::string detail;
  while (*plan->step()) detail += plan->col_text(3) + "\n";
  EXPECT_NE(detail.find("USING INDEX idx_items_barcode (barcode=?)"), std::string::npos) << detail;
  // Without the repeated condition the planner could not use the index.
  auto bare = Stmt::prepare(conn(), "EXPLAIN QUERY PLAN SELECT id FROM items WHERE barcode = ?1");
  std::string bare_detail;
  while (*bare->step()) bare_detail += bare->col_text(3);
  EXPECT_EQ(bare_detail.find("idx_items_barcode"), std::string::npos) << bare_detail;
}

TEST_F(Search, BarcodeLookupIsExactTrimmedAndLiveOnly) {
  auto f = form("Shirt");
  f.barcode = "AB-12";
  const int64_t id = add(f);
  EXPECT_EQ((*catalog_item_by_barcode(conn(), "\tAB-12  "))->id, id);
  EXPECT_FALSE(*catalog_item_by_barcode(conn(), "ab-12"));
  EXPECT_FALSE(*catalog_item_by_barcode(conn(), "   "));
  EXPECT_EQ(search_items_fts(conn(), "ab-12", 8)->size(), 1u);  // found through the index instead
  ASSERT_TRUE(soft_delete_product(conn(), id));
  EXPECT_FALSE(*catalog_item_by_barcode(conn(), "AB-12"));
  EXPECT_TRUE(search_items_fts(conn(), "shirt", 8)->empty());
}

TEST_F(Search, EmptyOrPunctuationTextFindsNothingAndLimitsAreClamped) {
  for (int i = 0; i < 60; ++i) add("Pencil " + std::to_string(i));
  EXPECT_TRUE(search_items_fts(conn(), " ", 8)->empty());
  EXPECT_TRUE(search_items_fts(conn(), "-.-", 8)->empty());
  EXPECT_EQ(search_items_fts(conn(), "pen", 0)->size(), 1u);
  EXPECT_EQ(search_items_fts(conn(), "pen", 500)->size(), 50u);
}

TEST_F(Search, UserTextIsNeverQuerySyntax) {
  add("Pen");
  for (const char* typed : {"pen OR x", "pen NOT x", "NEAR(pen)", "pen*", "name:pen", "^pen", "pen) OR (x"})
    EXPECT_TRUE(search_items_fts(conn(), typed, 8)) << typed;
  EXPECT_TRUE(search_items_fts(conn(), "pen OR zzz", 8)->empty());  // OR is a word to find, not an operator
}

TEST_F(Search, NameMatchesComeBeforeOtherColumnsThenUseCount) {
  auto in_category = form("Notebook");
  in_category.category = "pens";
  const int64_t cat = add(in_category);
  const int64_t name = add("Pens pack");
  const int64_t busy = add("Pens box");
  exec("UPDATE items SET use_count = 9 WHERE id = " + std::to_string(busy));
  auto hits = search_items_fts(conn(), "pens", 8);
  ASSERT_EQ(hits->size(), 3u);
  EXPECT_EQ((*hits)[0].id, busy);
  EXPECT_EQ((*hits)[1].id, name);
  EXPECT_EQ((*hits)[2].id, cat);
}

// The order is bm25 over every match, then use count, then name: the best
// match may come after hundreds of others in row order, deleted items may
// hold the best scores, and names tie-break in binary order.
TEST_F(Search, EveryMatchIsOrderedAsTheStatementOrdersThem) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
       "INSERT INTO items (name, variant, category, use_count) SELECT 'Rice basmati premium ' || i, "
       "CASE i % 3 WHEN 0 THEN '5 kg' ELSE '' END, CASE i % 2 WHEN 0 THEN 'Rice' ELSE 'Grocery' END, i % 7 FROM n");
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
       "INSERT INTO items (name, is_deleted) SELECT 'Rice', 1 FROM n");
  exec("INSERT INTO items (name, use_count) VALUES ('rice a', 3), ('Rice B', 3), ('Rice C', 4), ('Rice', 0)");
  const std::string order =
      "SELECT i.id FROM items_fts f JOIN items i ON i.id = f.rowid WHERE items_fts MATCH ?1 AND i.is_deleted = 0 "
      "ORDER BY bm25(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5), i.use_count DESC, i.name LIMIT ?2";
  struct Case { const char* typed; int64_t limit; };
  for (const Case c : {Case{"rice", 8}, Case{"ric", 1}, Case{"rice 5", 8}, Case{"r b", 50}, Case{"premium 69", 8}}) {
    auto want = Stmt::prepare(conn(), order);
    want->bind(1, *fts_query_from_text(c.typed)).bind(2, c.limit);
    std::vector<int64_t> ids;
    while (*want->step()) ids.push_back(want->col_int(0));
    auto got = search_items_fts(conn(), c.typed, c.limit);
    ASSERT_TRUE(got) << c.typed;
    std::vector<int64_t> got_ids;
    for (const auto& item : *got) got_ids.push_back(item.id);
    EXPECT_EQ(got_ids, ids) << c.typed;
  }
  auto top = search_items_fts(conn(), "rice", 4);
  ASSERT_EQ(top->size(), 4u);
  EXPECT_EQ((*top)[0].name, "Rice");  // the last one added, past every deleted twin
}

// The statement the order is defined by: bm25, use count, name. Rows equal
// in all three are in no fixed order, so they are compared as that triple.
struct Place {
  double score;
  int64_t use_count;
  std::string name;
  bool operator==(const Place&) const = default;
};
std::vector<Place> statement_places(sqlite3* conn, std::string_view typed, int64_t limit) {
  auto st = Stmt::prepare(conn,
                          "SELECT bm25(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5), i.use_count, i.name FROM items_fts "
                          "f JOIN items i ON i.id = f.rowid WHERE items_fts MATCH ?1 AND i.is_deleted = 0 ORDER BY "
                          "bm25(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5), i.use_count DESC, i.name LIMIT ?2");
  st->bind(1, *fts_query_from_text(typed)).bind(2, limit);
  std::vector<Place> out;
  while (*st->step()) out.push_back({st->col_double(0), st->col_int(1), st->col_text(2)});
  return out;
}
std::vector<Place> search_places(sqlite3* conn, std::string_view typed, int64_t limit) {
  auto got = search_items_fts(conn, typed, limit);
  EXPECT_TRUE(got) << typed;
  std::vector<Place> out;
  if (!got) return out;
  auto st = Stmt::prepare(conn,
                          "SELECT bm25(items_fts, 10.0, 4.0, 3.0, 1.0, 1.0, 0.5), i.use_count, i.name FROM items_fts "
                          "f JOIN items i ON i.id = f.rowid WHERE items_fts MATCH ?1 AND i.id = ?2");
  for (const auto& item : *got) {
    EXPECT_TRUE(st->reset());
    st->bind(1, *fts_query_from_text(typed)).bind(2, item.id);
    EXPECT_TRUE(*st->step()) << item.name;
    out.push_back({st->col_double(0), st->col_int(1), st->col_text(2)});
  }
  return out;
}

// A catalogue in the counter's shape: few words, so thousands of rows share
// a score and the use count and the name decide; deleted rows among them.
TEST_F(Search, FirstPlacesAgreeWithTheStatementOverAWholeCatalogue) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
       "INSERT INTO items (name, variant, category, barcode, sku, use_count, is_deleted) SELECT "
       "CASE i % 4 WHEN 0 THEN 'amul' WHEN 1 THEN 'tata' WHEN 2 THEN 'parle' ELSE 'dabur' END || ' ' || "
       "CASE i % 5 WHEN 0 THEN 'rice' WHEN 1 THEN 'ghee' WHEN 2 THEN 'tea' WHEN 3 THEN 'paste' ELSE 'rice ghee' END, "
       "CASE i % 3 WHEN 0 THEN '5 kg' WHEN 1 THEN '1 L' ELSE '' END, CASE i % 2 WHEN 0 THEN 'Grocery' ELSE "
       "'Personal care' END, '89' || i, 'SKU' || i, (i * 7) % 5, i % 11 = 0 FROM n");
  for (const char* typed : {"r", "ri", "rice", "a", "amul", "p", "t ta", "5 kg", "rice ghee", "sku1", "g 1", "p rice", "p g"})
    for (int64_t limit : {1, 8, 50}) EXPECT_EQ(search_places(conn(), typed, limit), statement_places(conn(), typed, limit)) << typed << " " << limit;
  // The same again, from what was kept.
  for (const char* typed : {"rice", "p"}) EXPECT_EQ(search_places(conn(), typed, 8), statement_places(conn(), typed, 8));
}

// Each edit moves the index's totals and so every row's score; what is kept
// of each query must follow, so after every edit of a seeded run each query
// answers the statement's places on the same database.
TEST_F(Search, KeptQueriesFollowARunOfEditsExactly) {
  // Words rare enough that no query term is in half the rows, where the
  // weight of a term stops moving with its count.
  const std::vector<std::string> words = {"rice", "ricebran", "red",  "tea",  "tata", "toor",  "dal",  "amul",
                                          "atta", "ghee",     "salt", "soap", "milk", "jam",   "oil",  "paste",
                                          "pen",  "honey",    "curd", "poha", "chips", "cola", "bread", "lux"};
  std::mt19937 rng(94);
  auto pick = [&](size_t n) { return words[rng() % std::min(n, words.size())]; };
  auto name = [&] {
    std::string out = pick(24);
    for (unsigned i = 0, n = rng() % 3; i < n; ++i) out += " " + pick(24);
    return out;
  };
  exec("BEGIN");
  for (int i = 0; i < 400; ++i) {
    auto st = Stmt::prepare(conn(), "INSERT INTO items (name, variant, category, use_count) VALUES (?1, ?2, ?3, ?4)");
    st->bind(1, name()).bind(2, rng() % 3 ? "" : pick(4)).bind(3, rng() % 2 ? "Grocery" : "tea dal");
    ASSERT_TRUE(st->bind(4, int64_t(rng() % 4)).exec());
  }
  exec("COMMIT");
  // "zoom" matches nothing until the run names items so.
  const std::vector<const char*> queries = {"r", "ri", "rice", "t", "tea d", "a g r", "d", "red tata", "zoom", "zo r"};
  auto id_of = [&] { return std::to_string(1 + rng() % count("SELECT max(id) FROM items")); };
  auto edit = [&](unsigned kind) {
    switch (kind) {
      case 0: exec("UPDATE items SET name = '" + name() + "' WHERE id = " + id_of()); break;
      case 1: exec("UPDATE items SET variant = '" + pick(24) + "', category = 'dal' WHERE id = " + id_of()); break;
      case 2: exec("INSERT INTO items (name, use_count) VALUES ('" + name() + "', " + std::to_string(rng() % 4) + ")"); break;
      case 3: exec("DELETE FROM items WHERE id = " + id_of()); break;
      case 4: exec("UPDATE items SET is_deleted = 1 - is_deleted WHERE id = " + id_of()); break;
      case 5: exec("UPDATE items SET use_count = " + std::to_string(rng() % 5) + " WHERE id = " + id_of()); break;
      case 6:  // seen inside the write, then rolled back
        exec("BEGIN");
        exec("UPDATE items SET name = 'rice rice rice' WHERE id = " + id_of());
        exec("INSERT INTO items (name) VALUES ('red')");
        EXPECT_EQ(search_places(conn(), "r", 8), statement_places(conn(), "r", 8));
        exec("ROLLBACK");
        break;
      case 7: exec("UPDATE items SET name = 'Zoom rice' WHERE id = " + id_of()); break;
      default:  // more changes than one catch-up takes
        exec("BEGIN");
        for (int i = 0; i < 80; ++i) exec("UPDATE items SET name = '" + name() + "' WHERE id = " + id_of());
        exec("COMMIT");
    }
  };
  for (int step = 0; step < 160; ++step) {
    const unsigned kind = step % 40 == 39 ? 8 : step % 40 == 19 ? 7 : step % 20 == 9 ? 6 : rng() % 6;
    edit(kind);
    // A few queries after each edit, so others fall several changes behind.
    for (int i = 0; i < 3; ++i) {
      const char* typed = queries[rng() % queries.size()];
      const int64_t limit = rng() % 4 ? 8 : 50;
      ASSERT_EQ(search_places(conn(), typed, limit), statement_places(conn(), typed, limit))
          << "step " << step << " edit " << kind << " query " << typed << " limit " << limit;
    }
  }
}

// Thousands of rows share each score here, so use count, name and id order
// them; sales, renames and deletions between searches move rows within a
// tie and the kept tie orders must follow each one.
TEST_F(Search, SalesBetweenSearchesReorderLargeTiesExactly) {
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
       "INSERT INTO items (name, variant, use_count) SELECT CASE i % 2 WHEN 0 THEN 'amul ' ELSE 'tata ' END || "
       "char(97 + i % 7) || char(97 + i % 5), '5 kg', i % 3 FROM n");
  std::mt19937 rng(7);
  auto id_of = [&] { return std::to_string(1 + rng() % 2000); };
  const std::vector<const char*> queries = {"5 kg", "amul", "t", "kg"};
  for (int step = 0; step < 120; ++step) {
    switch (step % 10 == 9 ? rng() % 3 + 1 : 0) {
      case 0: exec("UPDATE items SET use_count = use_count + " + std::to_string(1 + rng() % 3) + " WHERE id = " + id_of()); break;
      case 1: exec("UPDATE items SET use_count = 0 WHERE id = " + id_of()); break;
      case 2: exec("UPDATE items SET is_deleted = 1 - is_deleted WHERE id = " + id_of()); break;
      default: exec("UPDATE items SET name = 'amul " + std::string(1, char('a' + rng() % 26)) + "a' WHERE id = " + id_of());
    }
    for (const char* typed : queries)
      for (int64_t limit : {1, 8, 20})
        ASSERT_EQ(search_places(conn(), typed, limit), statement_places(conn(), typed, limit))
            << "step " << step << " query " << typed << " limit " << limit;
  }
}

// A word's weight falls as more rows hold it: an edit that moves rows from
// one word to the other turns which of two rows leads, and only kept counts
// of each word's rows that follow the edit tell.
TEST_F(Search, TermWeightsFollowTheEditsOfOtherRows) {
  const int64_t reds = add("Red red tata");
  const int64_t tatas = add("Red tata tata");
  exec("UPDATE items SET use_count = 5 WHERE id = " + std::to_string(tatas));  // leads on a tie
  std::vector<int64_t> movers;
  for (int i = 0; i < 6; ++i) movers.push_back(add("Red filler"));
  for (int i = 0; i < 2; ++i) add("Tata filler");
  for (int i = 0; i < 10; ++i) add("Other " + std::to_string(i));
  EXPECT_EQ(search_items_fts(conn(), "red tata", 2)->front().id, tatas);  // "tata" is the rarer word
  for (int i = 0; i < 4; ++i) exec("UPDATE items SET name = 'Tata filler' WHERE id = " + std::to_string(movers[size_t(i)]));
  EXPECT_EQ(search_items_fts(conn(), "red tata", 2)->front().id, reds);
  EXPECT_EQ(search_places(conn(), "red tata", 2), statement_places(conn(), "red tata", 2));
  // The same rows edited back: each is tested as it is now, not as it was.
  for (int i = 0; i < 4; ++i) exec("UPDATE items SET name = 'Red filler' WHERE id = " + std::to_string(movers[size_t(i)]));
  EXPECT_EQ(search_items_fts(conn(), "red tata", 2)->front().id, tatas);
}

// A kept answer is never given once the items it came from have changed:
// by a sale, a deletion, a rename, a new item, a write rolled back, or a
// write through another connection.
TEST_F(Search, KeptAnswersFollowEveryChangeOfTheItems) {
  const int64_t gold = add("Tea gold");
  const int64_t green = add("Tea green");
  const int64_t masala = add("Tea masala");
  auto ids = [&](const char* typed) {
    std::vector<int64_t> out;
    const auto got = search_items_fts(conn(), typed, 8);
    EXPECT_TRUE(got) << typed;
    if (got)
      for (const auto& item : *got) out.push_back(item.id);
    return out;
  };
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{gold, green, masala}));
  exec("UPDATE items SET use_count = 5 WHERE id = " + std::to_string(masala));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{masala, gold, green}));
  exec("UPDATE items SET is_deleted = 1 WHERE id = " + std::to_string(gold));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{masala, green}));
  exec("UPDATE items SET is_deleted = 0 WHERE id = " + std::to_string(gold));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{masala, gold, green}));
  exec("UPDATE items SET name = 'Coffee green' WHERE id = " + std::to_string(green));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{masala, gold}));
  EXPECT_EQ(ids("coffee"), (std::vector<int64_t>{green}));
  const int64_t plain = add("Tea");
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{plain, masala, gold}));
  exec("DELETE FROM items WHERE id = " + std::to_string(plain));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{masala, gold}));

  // Seen inside a transaction, gone with it.
  exec("BEGIN");
  exec("INSERT INTO items (name) VALUES ('Tea special')");
  const int64_t special = sqlite3_last_insert_rowid(conn());
  exec("UPDATE items SET use_count = 9 WHERE id = " + std::to_string(gold));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{gold, masala, special}));
  exec("ROLLBACK");
  // Later writes that take the same places in the log are told apart.
  exec("UPDATE items SET use_count = 5 WHERE id = " + std::to_string(masala));
  exec("UPDATE items SET use_count = 0 WHERE id = " + std::to_string(green));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{masala, gold}));
  exec("UPDATE items SET name = 'Tea gold leaf' WHERE id = " + std::to_string(gold));
  EXPECT_EQ(ids("leaf"), (std::vector<int64_t>{gold}));

  auto other = open_db(t.dir / "tavrelon.db", test::test_key());
  ASSERT_TRUE(other);
  ASSERT_TRUE(exec_batch(*other, "UPDATE items SET name = 'Chai masala' WHERE name = 'Tea masala'"));
  EXPECT_EQ(ids("tea"), (std::vector<int64_t>{gold}));
  ASSERT_TRUE(exec_batch(*other, "UPDATE items SET use_count = 0"));
  EXPECT_EQ(ids("masala"), (std::vector<int64_t>{masala}));
  sqlite3_close_v2(*other);
}

// A changed item is tested against the terms as the index's tokenizer cuts
// both: diacritics and case folded, and a term the tokenizer splits at a
// symbol matched as a phrase, its last word a prefix.
TEST_F(Search, ChangedItemsAreCutAsTheIndexCutsThem) {
  const std::vector<std::string> names = {"Pen rs\u20B95", "rs 50 pen", "5 rs pen", "Caf\u00E9 RS 5", "cafe au lait",
                                          "rs5 refill", "RS\u20B9500 CAFE", "rsx 5 pen"};
  for (int i = 0; i < 30; ++i) add(names[size_t(i) % names.size()]);
  std::mt19937 rng(3);
  const std::vector<const char*> queries = {"rs\u20B95", "caf\u00E9", "CAFE rs", "r 5", "rs\u20B9"};
  for (const char* typed : queries) ASSERT_TRUE(search_items_fts(conn(), typed, 8));
  for (int step = 0; step < 40; ++step) {
    exec("UPDATE items SET name = '" + names[rng() % names.size()] + "', use_count = " + std::to_string(rng() % 3) +
         " WHERE id = " + std::to_string(1 + rng() % 30));
    for (const char* typed : queries)
      ASSERT_EQ(search_places(conn(), typed, 8), statement_places(conn(), typed, 8)) << "step " << step << " " << typed;
  }
}

// A search inside the caller's transaction reads a change made before it;
// what it kept of that change must not vanish with the caller's rollback.
TEST_F(Search, ARolledBackSearchLeavesTheKeptAnswersTrue) {
  const int64_t gold = add("Tea gold");
  const int64_t brown = add("Coffee brown");
  EXPECT_EQ(search_items_fts(conn(), "tea", 8)->size(), 1u);
  exec("UPDATE items SET name = 'Tea brown', use_count = 3 WHERE id = " + std::to_string(brown));
  exec("BEGIN");
  EXPECT_TRUE(search_items_fts(conn(), "coffee", 8)->empty());
  exec("ROLLBACK");
  const auto hits = search_items_fts(conn(), "tea", 8);
  ASSERT_EQ(hits->size(), 2u);
  EXPECT_EQ(hits->front().id, brown);
  EXPECT_EQ(hits->back().id, gold);
}

// Past the changes the log keeps, or after a rebuild, the search starts over
// rather than trust what it kept.
TEST_F(Search, ManyChangesOrARebuildStartTheKeptAnswersOver) {
  const int64_t first = add("Sugar");
  EXPECT_EQ(search_items_fts(conn(), "sugar", 8)->size(), 1u);
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
       "INSERT INTO items (name, use_count) SELECT 'Sugar ' || i, i FROM n");
  EXPECT_EQ(count("SELECT count(*) FROM items_search_log"), 4096);
  auto top = search_items_fts(conn(), "sugar", 2);
  EXPECT_EQ(top->front().id, first);
  EXPECT_EQ(top->back().name, "Sugar 5000");
  exec("INSERT INTO items_fts (items_fts) VALUES ('delete-all')");
  ASSERT_TRUE(rebuild_items_fts(conn()));
  EXPECT_EQ(search_items_fts(conn(), "sugar", 2)->back().name, "Sugar 5000");
}

TEST_F(Search, CatalogItemFieldsAreReadAsTheCounterNeedsThem) {
  auto f = form("Kurta");
  f.gst_rate = 0;
  f.discount = 10;
  f.quick_item = true;
  const int64_t id = add(f);
  const int64_t plain = add("Kurta plain");
  exec("UPDATE items SET style_id = 4, size = 'M', color = 'Red' WHERE id = " + std::to_string(id));
  auto item = catalog_item_by_id(conn(), id);
  ASSERT_TRUE(item && *item);
  EXPECT_EQ((*item)->gst_rate, 0);
  EXPECT_TRUE((*item)->favourite);
  EXPECT_EQ((*item)->discount, 10);
  EXPECT_EQ((*item)->discount_type, "PERCENTAGE");
  EXPECT_EQ((*item)->style_id, 4);
  EXPECT_EQ((*item)->sale, "");
  EXPECT_FALSE((*item)->scan_qty);
  auto other = *catalog_item_by_id(conn(), plain);
  EXPECT_FALSE(other->gst_rate);
  EXPECT_FALSE(other->favourite);
  EXPECT_FALSE(other->style_id);
  auto variants = style_variant_items(conn(), 4);
  ASSERT_EQ(variants->size(), 1u);
  EXPECT_EQ(variants->front().size, "M");
}

TEST_F(Search, RebuildKeepsTheIndexInStepWithItems) {
  add("Mustard oil");
  exec("INSERT INTO items_fts (items_fts) VALUES ('delete-all')");
  EXPECT_TRUE(search_items_fts(conn(), "mustard", 8)->empty());
  ASSERT_TRUE(rebuild_items_fts(conn()));
  EXPECT_EQ(search_items_fts(conn(), "mustard", 8)->size(), 1u);
}

}  // namespace
}  // namespace tv
