// Inside the spreadsheet reader: one reader per file format. A workbook
// reader visits the worksheets in workbook order, passes over those whose
// range cannot be read or holds no cell, feeds the rows of the first sheet
// with cells to the builder and answers that sheet's name (kNoData when no
// sheet has cells). Damaged content answers kUnreadable, content past the
// limits kTooMuch.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "catalog/sheet_table.h"
#include "catalog/sheet_zip.h"

namespace tv::sheet {

Result<std::string> read_xlsx(ZipBook& zip, TableBuilder& out);  // xlsx and xlsm
Result<std::string> read_xlsb(ZipBook& zip, TableBuilder& out);
Result<std::string> read_ods(ZipBook& zip, TableBuilder& out);
Result<std::string> read_xls(std::span<const uint8_t> bytes, TableBuilder& out);

// The text path: decoding, the delimiter rule and the CSV dialect.
Status read_text_rows(std::span<const uint8_t> bytes, TableBuilder& out);

// True when the error only means "this sheet has no readable range".
inline bool passes_over(const AppError& e) { return e.detail == kUnreadable; }

// The worksheets of a zip workbook in workbook order: name and part. The
// first whose part can be read and holds cells is fed to `out` through
// `scan`; answers its name.
using SheetParts = std::vector<std::pair<std::string, std::string>>;
using PartScan = std::function<Status(std::string_view part, const CellFn& cell)>;
Result<std::string> first_sheet_with_cells(ZipBook& zip, const SheetParts& sheets, const PartScan& scan,
                                           TableBuilder& out);

// Cell references of OOXML ("B7"): 0-based row and column.
bool parse_cell_ref(std::string_view ref, uint32_t& row, uint32_t& col);

// The relations of an OOXML part, targets resolved against `base_folder`.
struct Relation {
  std::string id, type, part;
};
using Relations = std::vector<Relation>;
Result<Relations> read_relations(ZipBook& zip, std::string_view rels_part, std::string_view base_folder);
// The part of relation `id`, or of the first relation whose type ends in
// "/" + `type_tail`; empty when there is none.
std::string relation_part(const Relations& rels, std::string_view id);
std::string relation_of_type(const Relations& rels, std::string_view type_tail);

}  // namespace tv::sheet
