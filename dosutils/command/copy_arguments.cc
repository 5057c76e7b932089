#include "command/copy_arguments.h"

#include "command/name_rules.h"
#include "dosrules/names.h"

namespace shell {

namespace {

enum class Mode { unset, ascii, binary };

struct Token {
  enum class Kind { name, plus, ascii, binary } kind;
  std::string text;
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';';
}

}  // namespace

CopyArguments parse_copy_arguments(std::string_view tail) {
  CopyArguments out;
  std::vector<Token> tokens;
  for (size_t i = 0; i < tail.size();) {
    char c = tail[i];
    if (is_blank(c)) {
      ++i;
    } else if (c == '+') {
      tokens.push_back({Token::Kind::plus, "+"});
      ++i;
    } else if (c == '/') {
      std::string sw = i + 1 < tail.size() ? dos::dos_upper(tail.substr(i + 1, 1)) : "";
      i += 2;
      if (sw == "A") {
        tokens.push_back({Token::Kind::ascii, ""});
      } else if (sw == "B") {
        tokens.push_back({Token::Kind::binary, ""});
      } else if (sw == "V" || sw == "Y") {
      } else if (sw == "-" && i < tail.size() && dos::dos_upper(tail.substr(i, 1)) == "Y") {
        ++i;
      } else {
        if (!out.error) out.error = "Invalid switch - /" + sw;
      }
    } else {
      size_t start = i;
      while (i < tail.size() && !is_blank(tail[i]) && tail[i] != '+' && tail[i] != '/') ++i;
      tokens.push_back({Token::Kind::name, std::string(tail.substr(start, i - start))});
    }
  }
  if (out.error) return out;

  struct Item {
    std::string name;
    Mode mode;
    bool after_plus;
  };
  std::vector<Item> items;
  Mode mode = Mode::unset;
  bool plus_pending = false;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::Kind::plus:
        plus_pending = true;
        out.joined = true;
        break;
      case Token::Kind::ascii:
      case Token::Kind::binary:
        mode = t.kind == Token::Kind::ascii ? Mode::ascii : Mode::binary;
        if (!items.empty()) items.back().mode = mode;
        break;
      case Token::Kind::name:
        items.push_back({t.text, mode, plus_pending});
        plus_pending = false;
        break;
    }
  }
  if (items.empty()) {
    out.error = "Required parameter missing";
    return out;
  }
  auto binary = [&](Mode m) { return m == Mode::unset ? !out.joined : m == Mode::binary; };
  size_t i = 0;
  out.sources.push_back({items[0].name, binary(items[0].mode)});
  for (i = 1; i < items.size() && items[i].after_plus; ++i)
    out.sources.push_back({items[i].name, binary(items[i].mode)});
  if (i < items.size()) {
    out.destination = items[i].name;
    out.destination_binary = binary(items[i].mode);
    ++i;
  } else {
    out.destination_binary = binary(items.back().mode);
  }
  if (i < items.size()) out.error = "Too many parameters - " + items[i].name;
  return out;
}

}  // namespace shell
