#include "command/contract.h"

#include "base/product.h"
#include "command/synced.h"

#include "ipc/ts_type.h"

namespace tv {

namespace {

std::string quoted_list(const std::vector<std::string_view>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", '" : "'") + std::string(items[i]) + "'";
  return out + "]";
}

// Trailing optional arguments may be left off the call.
std::string params(const Command& c, const CommandShape& s) {
  std::vector<std::string> items;
  if (s.raw) items.push_back("payload: Uint8Array");
  size_t required = s.args.size();
  while (required > 0 && s.args[required - 1].optional) --required;
  for (size_t i = 0; i < s.args.size(); ++i)
    items.push_back(std::string(c.keys[i]) + (i < required ? ": " : "?: ") + s.args[i].type);
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// The keys as the call sends them: an optional argument may be left out.
std::string args_object(const Command& c, const CommandShape& s) {
  if (s.raw) return "Uint8Array";
  if (s.args.empty()) return "Record<string, never>";
  std::string out = "{ ";
  for (size_t i = 0; i < s.args.size(); ++i)
    out += std::string(c.keys[i]) + (s.args[i].optional ? "?: " : ": ") + s.args[i].type + "; ";
  return out + "}";
}

// The cloud copy's collections the page names, from the synced records.
std::string collections_ts(const SyncedRecords& records) {
  std::vector<std::string_view> pulled, restored, alone, cursor_only;
  std::string apart;
  for (const SyncedRecord* r : records.pull_order()) {
    pulled.push_back(r->collection);
    if (r->cursor_only) cursor_only.push_back(r->collection);
  }
  for (const SyncedRecord* r : records.pull_order())
    if (records.restored(r->collection) == r) restored.push_back(r->collection);
  for (const SyncedRecord& r : records.all()) {
    if (r.pull_order == 0 && records.restored(r.collection) == &r) restored.push_back(r.collection);
    if (r.restore_alone) alone.push_back(r.collection);
    if (!r.lines_apart.empty())
      apart += (apart.empty() ? " " : ", ") + ipc::ts::key(r.collection) + ": '" + std::string(r.lines_apart) + "'";
  }
  std::string out = "\n/** The cloud collections the download pulls, in its order. */\nexport const PULLED_COLLECTIONS = " +
                    quoted_list(pulled) + " as const;\nexport type PulledCollection = (typeof PULLED_COLLECTIONS)[number];\n";
  out += "\n/** The collections `restore_apply` takes: the pulled ones in their order, then the shop's own. */\n"
         "export const RESTORE_COLLECTIONS = " + quoted_list(restored) +
         " as const;\nexport type RestoreCollection = (typeof RESTORE_COLLECTIONS)[number];\n";
  out += "\n/** Restored document by document, and taken after the restore too. */\nexport const RESTORED_ALONE = " +
         quoted_list(alone) + " as const;\n";
  out += "\n/** Never restored: the pulls start after their newest document. */\nexport const CURSOR_ONLY_COLLECTIONS = " +
         quoted_list(cursor_only) + " as const;\n";
  out += "\n/** Where a collection's older documents keep their lines: the sub-collection the restore reads for a "
         "document with no `lines`. */\nexport const LINES_APART = {" + apart + (apart.empty() ? "" : " ") +
         "} as const;\n";
  return out;
}

}  // namespace

Result<std::string> contract_ts(const CommandTable& table, const SyncedRecords& synced) {
  ipc::TsRecords records;
  std::string keys, param_types, arg_types, results;
  std::vector<std::string_view> not_built, raw;
  for (const Command& c : table.all()) {
    keys += "  " + std::string(c.name) + ": " + quoted_list(c.keys) + ",\n";
    if (!c.shape) {
      not_built.push_back(c.name);
      continue;
    }
    for (auto key : c.keys)
      if (ipc::ts::key(key) != key)
        return AppError::invalid("command `" + std::string(c.name) + "`: key `" + std::string(key) +
                                 "` is not a TypeScript name");
    CommandShape s;
    c.shape(records, s);
    if (s.raw) raw.push_back(c.name);
    param_types += "  " + std::string(c.name) + ": " + params(c, s) + ";\n";
    arg_types += "  " + std::string(c.name) + ": " + args_object(c, s) + ";\n";
    results += "  " + std::string(c.name) + ": " + s.result + ";\n";
  }
  if (records.fault()) return AppError::invalid(*records.fault());

  std::string out =
      "// Generated from the core's command definitions by tools/gen_contract. Do not edit: run `cmake --build "
      "build --target contract`.\n\n";
  out += records.interfaces();
  out += "\n/** Every command the core knows, with its argument keys in parameter order ([] for a command with no "
         "body in this build). */\nexport const COMMAND_KEYS = {\n" + keys + "} as const;\n\n";
  out += "export type CommandName = keyof typeof COMMAND_KEYS;\n\n";
  out += "/** Positional parameters of each built command, in key order. Trailing std::optional arguments are "
         "optional elements. */\nexport interface CommandParams {\n" + param_types + "}\n\n";
  out += "/** The arguments of each built command as the call sends them, by key; the raw commands send bytes. */\n"
         "export interface CommandArgs {\n" + arg_types + "}\n\n";
  out += "/** The result of each built command (Status / Result<void> -> null). */\nexport interface CommandResults {\n" +
         results + "}\n\n";
  out += "/** Known commands that have no body in this build: they answer \"not available in this version: "
         "<command>\". */\nexport const NOT_BUILT = [\n";
  for (auto n : not_built) out += "  '" + std::string(n) + "',\n";
  out += "] as const;\nexport type NotBuiltCommand = (typeof NOT_BUILT)[number];\n\n";
  out += "/** Commands whose body reads the raw call bytes and headers. */\nexport const RAW_COMMANDS = " +
         quoted_list(raw) + " as const;\n";
  out += "\n/** The product's web site: the phone-code page and the update service. */\nexport const PRODUCT_SITE = '" +
         std::string(kProductSite) + "';\n";
  out += collections_ts(synced);
  return out;
}

Result<std::string> contract_ts(const CommandTable& table) { return contract_ts(table, SyncedRecords{}); }

}  // namespace tv
