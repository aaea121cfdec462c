// The generated front-end contract: the committed file, the command list it
// holds, the TypeScript of C++ types, and the one rule for command names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "boot/boot.h"
#include "command/bind.h"
#include "command/contract.h"
#include "db/mod.h"
#include "ipc/args_cloud.h"
#include "ipc/shop_entry.h"
#include "ipc/ts_type.h"

namespace tv {

struct ContractInner {
  int64_t n = 0;
};

// Uses each of req, opt, def and written at least once, so the interfaces expected in
// StandardTypesAndRecords show how each kind comes out in both views. A field changed here must be
// changed there too.
struct ContractOuter {
  std::string name;
  std::optional<int64_t> note;
  std::vector<std::optional<ContractInner>> items;
  std::map<std::string, std::vector<int64_t>> counts;
  bool open = false;
};

// Two C++ types declared under one record name.
struct TwinA {
  bool a = false;
};
struct TwinB {
  bool b = false;
};

}  // namespace tv

namespace tv::ipc {

template <>
struct Record<ContractInner> {
  static constexpr std::string_view name = "ContractInner";
  static constexpr auto fields = std::tuple{req("n", &ContractInner::n)};
};
template <>
struct Record<ContractOuter> {
  static constexpr std::string_view name = "ContractOuter";
  static constexpr auto fields =
      std::tuple{req("name", &ContractOuter::name), opt("note", &ContractOuter::note),
                 def("items", &ContractOuter::items), written("counts", &ContractOuter::counts),
                 written("open", &ContractOuter::open)};
};
template <>
struct Record<TwinA> {
  static constexpr std::string_view name = "Twin";
  static constexpr auto fields = std::tuple{req("a", &TwinA::a)};
};
template <>
struct Record<TwinB> {
  // The clash with TwinA's record is deliberate: both refusal checks need two distinct types under
  // one name.
  static constexpr std::string_view name = "Twin";
  static constexpr auto fields = std::tuple{req("b", &TwinB::b)};
};

}  // namespace tv::ipc

namespace tv {
namespace {

namespace fs = std::filesystem;
using ipc::TsView;

// Opened in binary so that line endings are compared as they stand on disk. A file that can't be
// opened gives an empty string, which CommittedFileIsCurrent reports as missing.
std::string committed_contract() {
  std::ifstream in(fs::path(TAVRELON_SOURCE_DIR) / kContractFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty last entry: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Contract, CommittedFileIsCurrent) {
  auto made = contract_ts(*build_command_table(), build_synced_records());
  ASSERT_TRUE(made) << made.error().message();
  const std::string committed = committed_contract();
  ASSERT_FALSE(committed.empty()) << kContractFile << " is missing";
  if (*made == committed) return;
  auto want = lines(*made), have = lines(committed);
  size_t i = 0;
  while (i < want.size() && i < have.size() && want[i] == have[i]) ++i;
  ADD_FAILURE() << kContractFile << " is stale: run `cmake --build build --target contract`\nfirst difference at line "
                << i + 1 << ":\n  generated: " << (i < want.size() ? want[i] : "(end)")
                << "\n  committed: " << (i < have.size() ? have[i] : "(end)");
}

// The command list lives in the committed contract's COMMAND_KEYS; this is
// the one place a command's coming or going shows.
TEST(Contract, CommandListIsTheCommittedOne) {
  std::vector<std::string> listed;
  bool in_keys = false;
  for (const auto& l : lines(committed_contract())) {
    // The closing line counts only once the opening one was seen, so an earlier block ending the
    // same way doesn't stop the loop. From "  app_ready: []," find gives 11, and substr(2, 9)
    // takes "app_ready".
    if (l == "export const COMMAND_KEYS = {") in_keys = true;
    else if (in_keys && l == "} as const;") break;
    else if (in_keys) listed.push_back(l.substr(2, l.find(':') - 2));
  }
  std::vector<std::string> names(command_names().begin(), command_names().end());
  // Both searches need ascending lists: an unsorted one could report names that are in fact there.
  // The CommandNames test checks the order of command_names(), while listed keeps the order of the
  // file.
  for (const auto& n : names)
    EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), n)) << n << " is not in " << kContractFile;
  for (const auto& n : listed)
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), n)) << n << " is no longer a command";
  // The two loops can't see a name listed twice; the counts do.
  EXPECT_EQ(listed.size(), names.size());
}

TEST(TsType, StandardTypesAndRecords) {
  ipc::TsRecords r;
  // The calls share r, so building this list also gathers the interfaces checked below.
  // ContractInner is never asked for by itself: it comes in through the items of ContractOuter, in
  // both views. The brackets in "(number | null)[]" matter, since TypeScript reads "number |
  // null[]" as a number or an array of nulls.
  const std::pair<std::string, std::string> cases[] = {
      {ipc::ts_type<bool>(r, TsView::Read), "boolean"},
      {ipc::ts_type<uint32_t>(r, TsView::Read), "number"},
      {ipc::ts_type<double>(r, TsView::Written), "number"},
      {ipc::ts_type<std::string>(r, TsView::Read), "string"},
      {ipc::ts_type<std::optional<std::string>>(r, TsView::Read), "string | null"},
      {ipc::ts_type<std::vector<std::optional<int64_t>>>(r, TsView::Written), "(number | null)[]"},
      {ipc::ts_type<std::array<int64_t, 4>>(r, TsView::Written), "number[]"},
      {ipc::ts_type<std::vector<std::pair<int64_t, std::string>>>(r, TsView::Written), "[number, string][]"},
      {ipc::ts_type<std::map<std::string, std::vector<bool>>>(r, TsView::Written), "Record<string, boolean[]>"},
      {ipc::ts_type<ipc::json>(r, TsView::Read), "unknown"},
      {ipc::ts_type<std::vector<SyncCursor>>(r, TsView::Read), "[collection: string, syncedAt: number][]"},
      {ipc::ts_type<std::optional<PendingSwitch>>(r, TsView::Written), "[uid: string, phone: string] | null"},
      {ipc::ts_type<std::optional<ContractOuter>>(r, TsView::Written), "ContractOuter | null"},
      {ipc::ts_type<std::vector<ContractOuter>>(r, TsView::Read), "ContractOuterArgs[]"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  EXPECT_FALSE(r.fault());
  // In the Args form the opt and def fields both gain "?", but only the opt one also takes null.
  // The written fields, counts and open, are left out, and the nested record goes by its own Args
  // name.
  EXPECT_EQ(r.interfaces(),
            "/** Records as the core writes them: every key present, an absent value is null. */\n"
            "export interface ContractInner {\n"
            "  n: number;\n"
            "}\n"
            "\n"
            "export interface ContractOuter {\n"
            "  name: string;\n"
            "  note: number | null;\n"
            "  items: (ContractInner | null)[];\n"
            "  counts: Record<string, number[]>;\n"
            "  open: boolean;\n"
            "}\n"
            "\n"
            "/** Records as the core reads them (only records used in arguments get one): `Args` suffix. */\n"
            "export interface ContractInnerArgs {\n"
            "  n: number;\n"
            "}\n"
            "\n"
            "export interface ContractOuterArgs {\n"
            "  name: string;\n"
            "  note?: number | null;\n"
            "  items?: (ContractInnerArgs | null)[];\n"
            "}\n");
}

TEST(TsType, OneRecordNameForTwoTypesIsRefused) {
  ipc::TsRecords r;
  EXPECT_EQ(r.name<TwinA>(TsView::Written), "Twin");
  r.name<TwinA>(TsView::Read);
  EXPECT_FALSE(r.fault());
  // TwinA in both views is no clash; a second type under the name is. TwinB's field must then stay
  // out of the interfaces.
  r.name<TwinB>(TsView::Written);
  ASSERT_TRUE(r.fault());
  EXPECT_EQ(*r.fault(), "two C++ types are declared under the record name `Twin`");
  EXPECT_EQ(r.interfaces().find("b: boolean"), std::string::npos);
}

Result<TwinA> twin_a() { return TwinA{}; }
Result<TwinB> twin_b() { return TwinB{}; }
// The Db& gets no name in bound(search, "query", "limit"): the two names belong to the parameters
// after it, and the expected keys and arguments leave it out.
Result<std::vector<ContractOuter>> search(Db&, const std::string&, std::optional<int64_t>) {
  return std::vector<ContractOuter>{};
}
// The optional parameter stands before the required one on purpose. A TypeScript tuple allows no
// required element after an optional one, so by position id is "number | null", while by key it
// can be "id?".
Status flags(std::optional<int64_t>, bool) { return {}; }
Result<int64_t> raw_read(Invocation&) { return 0; }

TEST(Contract, ParamsResultsAndUnbuiltCommands) {
  CommandTable t;
  t.define("search_products", bound(search, "query", "limit"));
  t.define("set_favourite", bound(flags, "id", "on"));
  t.define("read_sheet", bound(raw_read));
  t.define("app_ready", [](Invocation&) { return reply_value(nullptr); });  // no contract: counted as not built
  auto text = contract_ts(t);
  ASSERT_TRUE(text) << text.error().message();
  // Each text is searched for together with a newline, so it must reach the end of its line; a
  // longer line that only begins this way doesn't match.
  for (const char* line : {
           "  search_products: ['query', 'limit'],",
           "  app_ready: [],",
           "  search_products: [query: string, limit?: number | null];",
           "  set_favourite: [id: number | null, on: boolean];",
           "  read_sheet: [payload: Uint8Array];",
           // By key, an optional argument may be left out wherever it stands.
           "  search_products: { query: string; limit?: number | null; };",
           "  set_favourite: { id?: number | null; on: boolean; };",
           "  read_sheet: Uint8Array;",
           "  search_products: ContractOuter[];",
           "  set_favourite: null;",
           "  'app_ready',",
           "export const RAW_COMMANDS = ['read_sheet'] as const;",
       })
    EXPECT_NE(text->find(std::string(line) + "\n"), std::string::npos) << line;
  EXPECT_NE(text->find("export interface ContractOuter {"), std::string::npos);
  EXPECT_EQ(text->find("export interface ContractOuterArgs"), std::string::npos);  // only results use it
  // A command without a contract gets no result type at all, unlike set_favourite, whose Status
  // comes out as null.
  EXPECT_EQ(text->find("  app_ready: null;"), std::string::npos);

  CommandTable twins;
  twins.define("app_info", bound(twin_a));
  twins.define("app_ready", bound(twin_b));
  // The clash lies between the results of two commands, and contract_ts answers with the error in
  // place of the text.
  auto refused = contract_ts(twins);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "two C++ types are declared under the record name `Twin`");
}

TEST(CommandNames, OneRuleForTheListDefineAndFind) {
  // The cases pin a lower-case letter first, then lower-case letters, digits or underscores, with
  // a length from 1 up to and including kMaxCommandName. Nothing is trimmed or lower-cased to make
  // a name fit.
  const std::pair<std::string, bool> cases[] = {
      {"app_info", true},
      {"wa_x", true},
      {"a", true},
      {"upi_qr2", true},
      {std::string(kMaxCommandName, 'x'), true},
      {std::string(kMaxCommandName + 1, 'x'), false},
      {"", false},
      {"App_info", false},
      {"app_info ", false},
      {"app-info", false},
      {"_app", false},
      {"2fa", false},
      {"plugin:event|listen", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(command_name_ok(name), ok) << name;

  auto t = build_command_table();
  EXPECT_TRUE(std::is_sorted(command_names().begin(), command_names().end()));
  EXPECT_EQ(command_names(), t->names());
  for (auto name : command_names()) {
    EXPECT_TRUE(command_name_ok(name)) << name;
    const Command* c = t->find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->name, name);
  }
  // A name the rule admits but no subsystem defines is not in the table.
  EXPECT_EQ(t->find("wa_x"), nullptr);
  CommandTable own;
  EXPECT_THROW(own.define("App_info", [](Invocation&) { return reply_value(nullptr); }), Panic);
  EXPECT_THROW(own.define("", [](Invocation&) { return reply_value(nullptr); }), Panic);
  // A refused define throws and leaves no entry behind.
  EXPECT_TRUE(own.all().empty());
}

}  // namespace
}  // namespace tv
