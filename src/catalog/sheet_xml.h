// A streaming XML scanner for the large parts of a workbook (sheets, string
// tables, ODS content). A DOM of such a part takes about nine times its size
// in memory; this reads it in place, one tag or text at a time.
//
// It knows no DTD: a DOCTYPE is skipped and only the five predefined and the
// numeric character references are decoded, so no entity can expand. Names
// are compared by local name (after any namespace prefix). Nesting deeper
// than kMaxXmlDepth, and any malformed markup, ends the scan with Error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::sheet {

class XmlScanner {
 public:
  enum class Token { Start, End, Text, Done, Error };

  explicit XmlScanner(std::string_view doc);

  // The next token. An empty element `<a/>` gives Start then End.
  Token next();

  // Local name of the current Start or End.
  std::string_view name() const { return name_; }
  // Depth of the current element (1 for the root), inside Start and Text.
  size_t depth() const { return stack_.size(); }
  // A decoded attribute of the current Start, by local name.
  std::optional<std::string> attr(std::string_view local) const;
  // The decoded text of the current Text token (character data or CDATA).
  std::string text() const;
  // The text of the current element up to its end, the text of every
  // descendant joined; the scanner stands at the element's End after it.
  // Returns nothing when the markup inside is broken.
  std::optional<std::string> element_text();

 private:
  Token fail() { return failed_ = true, Token::Error; }
  bool skip_past(std::string_view end);

  std::string_view doc_;
  size_t pos_ = 0;
  std::string_view name_;
  std::vector<std::pair<std::string_view, std::string_view>> attrs_;  // local name, raw value
  std::string_view raw_text_;
  bool cdata_ = false;
  bool pending_end_ = false;  // the End of an empty element is due
  bool failed_ = false;
  std::vector<std::string_view> stack_;  // qualified names of the open elements
};

// Character and entity references of `raw` decoded; an unknown one kept.
std::string xml_decode(std::string_view raw);

}  // namespace tv::sheet
