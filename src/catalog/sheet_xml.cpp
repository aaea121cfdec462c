/*
 * Splits XML held in memory into start, end and text tokens without building a tree. next() moves
 * pos_ forward and keeps a stack of open element names, which gives the depth and checks that tags
 * pair up; name(), attr() and text() read what the last token left behind. Names and raw values
 * are views into the document, so it must outlive the scanner, and references are decoded only
 * when a caller asks. After a failure the scanner keeps returning Error.
 */
#include "catalog/sheet_xml.h"

#include <charconv>

#include "base/text.h"
#include "catalog/sheet_table.h"

namespace tv::sheet {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool ends_name(char c) { return is_space(c) || c == '/' || c == '>' || c == '='; }

std::string_view local_of(std::string_view q) {
  size_t colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

}  // namespace

std::string xml_decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      size_t amp = raw.find('&', i);
      if (amp == std::string_view::npos) amp = raw.size();
      out.append(raw.substr(i, amp - i));
      i = amp;
      continue;
    }
    size_t semi = raw.find(';', i);
    // No semicolon within 12 characters means a bare ampersand, as in "a & b": it is kept and the
    // scan goes on after it.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      ++i;
      continue;
    }
    std::string_view ent = raw.substr(i + 1, semi - i - 1);
    if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "amp") out += '&';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      bool hex = ent[1] == 'x' || ent[1] == 'X';
      std::string_view digits = ent.substr(hex ? 2 : 1);
      uint32_t cp = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // The digits must be used up whole: "&#65;" gives "A", while "&#6z;" or a number too big for
      // 32 bits stays as written.
      if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
        out.append(raw.substr(i, semi - i + 1));
      } else {
        append_utf8(out, cp);
      }
    } else {
      out.append(raw.substr(i, semi - i + 1));
    }
    i = semi + 1;
  }
  return out;
}

XmlScanner::XmlScanner(std::string_view doc) : doc_(doc) {}

bool XmlScanner::skip_past(std::string_view end) {
  size_t at = doc_.find(end, pos_);
  if (at == std::string_view::npos) return false;
  pos_ = at + end.size();
  return true;
}

XmlScanner::Token XmlScanner::next() {
  if (failed_) return Token::Error;
  // name_ still holds the name from the Start, so the due End needs only the stack popped.
  if (pending_end_) {
    pending_end_ = false;
    stack_.pop_back();
    return Token::End;
  }
  for (;;) {
    // Input that ends with elements still open was cut off and counts as an error.
    if (pos_ >= doc_.size()) return stack_.empty() ? Token::Done : fail();
    if (doc_[pos_] != '<') {
      size_t lt = doc_.find('<', pos_);
      if (lt == std::string_view::npos) lt = doc_.size();
      raw_text_ = doc_.substr(pos_, lt - pos_);
      cdata_ = false;
      pos_ = lt;
      if (stack_.empty()) continue;  // white space around the root
      return Token::Text;
    }
    std::string_view rest = doc_.substr(pos_);
    if (rest.starts_with("<?")) {
      if (!skip_past("?>")) return fail();
      continue;
    }
    if (rest.starts_with("<!--")) {
      if (!skip_past("-->")) return fail();
      continue;
    }
    // Comments and CDATA share their first two characters with a DOCTYPE, so both must be tested
    // before that branch.
    if (rest.starts_with("<![CDATA[")) {
      size_t end = doc_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos || stack_.empty()) return fail();
      raw_text_ = doc_.substr(pos_ + 9, end - pos_ - 9);
      cdata_ = true;
      pos_ = end + 3;
      return Token::Text;
    }
    if (rest.starts_with("<!")) {
      // A DOCTYPE, with any internal subset in brackets: skipped whole.
      size_t depth = 0;
      // A `>` met inside the brackets belongs to a nested declaration; only one at depth 0 ends
      // the DOCTYPE.
      size_t i = pos_ + 2;
      for (; i < doc_.size(); ++i) {
        if (doc_[i] == '[') ++depth;
        else if (doc_[i] == ']' && depth) --depth;
        else if (doc_[i] == '>' && !depth) break;
      }
      if (i >= doc_.size()) return fail();
      pos_ = i + 1;
      continue;
    }
    if (rest.starts_with("</")) {
      size_t i = pos_ + 2, start = i;
      while (i < doc_.size() && !ends_name(doc_[i])) ++i;
      std::string_view q = doc_.substr(start, i - start);
      while (i < doc_.size() && is_space(doc_[i])) ++i;
      // Qualified names are compared, so `b:x` cannot close `a:x` although both have the local
      // name x.
      if (i >= doc_.size() || doc_[i] != '>' || stack_.empty() || stack_.back() != q) return fail();
      pos_ = i + 1;
      name_ = local_of(q);
      // The level is removed before End is returned, so depth() then gives the parent's depth;
      // element_text relies on this to find its own end.
      stack_.pop_back();
      return Token::End;
    }
    // A start tag.
    size_t i = pos_ + 1, start = i;
    while (i < doc_.size() && !ends_name(doc_[i])) ++i;
    std::string_view q = doc_.substr(start, i - start);
    if (q.empty()) return fail();
    attrs_.clear();
    for (;;) {
      while (i < doc_.size() && is_space(doc_[i])) ++i;
      if (i >= doc_.size()) return fail();
      if (doc_[i] == '>' || doc_[i] == '/') break;
      size_t an = i;
      while (i < doc_.size() && !ends_name(doc_[i])) ++i;
      std::string_view aname = doc_.substr(an, i - an);
      while (i < doc_.size() && is_space(doc_[i])) ++i;
      if (aname.empty() || i >= doc_.size() || doc_[i] != '=') return fail();
      ++i;
      while (i < doc_.size() && is_space(doc_[i])) ++i;
      if (i >= doc_.size() || (doc_[i] != '"' && doc_[i] != '\'')) return fail();
      char quote = doc_[i++];
      // The value runs to the same quote character that opened it, so it may hold `>` or the other
      // quote.
      size_t close = doc_.find(quote, i);
      if (close == std::string_view::npos) return fail();
      attrs_.emplace_back(local_of(aname), doc_.substr(i, close - i));
      i = close + 1;
    }
    bool empty = doc_[i] == '/';
    if (empty) {
      if (i + 1 >= doc_.size() || doc_[i + 1] != '>') return fail();
      ++i;
    }
    pos_ = i + 1;
    if (stack_.size() >= kMaxXmlDepth) return fail();
    stack_.push_back(q);
    name_ = local_of(q);
    pending_end_ = empty;
    return Token::Start;
  }
}

std::optional<std::string> XmlScanner::attr(std::string_view local) const {
  // The first attribute with this local name wins, whatever its prefix.
  for (const auto& [n, v] : attrs_)
    if (n == local) return xml_decode(v);
  return std::nullopt;
}

// CDATA holds no references, so "&amp;" in it stays five characters.
std::string XmlScanner::text() const { return cdata_ ? std::string(raw_text_) : xml_decode(raw_text_); }

std::optional<std::string> XmlScanner::element_text() {
  const size_t depth = stack_.size();
  std::string out;
  for (;;) {
    Token t = next();
    if (t == Token::Text) out += text();
    else if (t == Token::End && stack_.size() < depth) return out;
    else if (t == Token::Error || t == Token::Done) return std::nullopt;
  }
}

}  // namespace tv::sheet
