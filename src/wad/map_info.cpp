#include "wad/map_info.hpp"

#include <array>
#include <tuple>

#include "common/utf8.hpp"

namespace brelvane {

namespace {

enum class TokenKind { end, word, string, open, close, equals, comma };

struct Token {
  TokenKind kind = TokenKind::end;
  std::string text;  // a word's bytes, or a string's without its quotes and escapes
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The tokens of a text lump, one at a time, with one of look-ahead.
class Tokens {
 public:
  Tokens(std::span<const std::uint8_t> lump, bool semicolon_comments)
      : text_(reinterpret_cast<const char*>(lump.data()), lump.size()),
        semicolon_comments_(semicolon_comments) {}

  const Token& peek() {
    if (!have_next_) {
      next_ = read();
      have_next_ = true;
    }
    return next_;
  }

  Token take() {
    peek();
    have_next_ = false;
    return std::move(next_);
  }

  // Takes the next token when it is of `kind`.
  bool take_if(TokenKind kind) {
    if (peek().kind != kind) return false;
    take();
    return true;
  }

 private:
  bool at(std::string_view mark) const { return text_.substr(at_, mark.size()) == mark; }

  void skip_space_and_comments() {
    while (at_ < text_.size()) {
      if (is_space(text_[at_])) {
        ++at_;
      } else if (at("//") || (semicolon_comments_ && text_[at_] == ';')) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else if (at("/*")) {
        const std::size_t close = text_.find("*/", at_ + 2);
        at_ = close == std::string_view::npos ? text_.size() : close + 2;
      } else {
        return;
      }
    }
  }

  bool ends_word(std::size_t i) const {
    const char c = text_[i];
    return is_space(c) || c == '"' || c == '{' || c == '}' || c == '=' || c == ',' ||
           (semicolon_comments_ && c == ';') || text_.substr(i, 2) == "//" ||
           text_.substr(i, 2) == "/*";
  }

  Token read() {
    skip_space_and_comments();
    Token token;
    if (at_ >= text_.size()) return token;
    const char c = text_[at_];
    const std::pair<char, TokenKind> marks[] = {{'{', TokenKind::open},
                                                {'}', TokenKind::close},
                                                {'=', TokenKind::equals},
                                                {',', TokenKind::comma}};
    for (const auto& [mark, kind] : marks) {
      if (c == mark) {
        ++at_;
        token.kind = kind;
        return token;
      }
    }
    if (c == '"') {
      token.kind = TokenKind::string;
      for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        token.text.push_back(text_[at_]);
      }
      if (at_ < text_.size()) ++at_;  // the closing quote; a string cut short ends the lump
      return token;
    }
    token.kind = TokenKind::word;
    const std::size_t start = at_;
    while (at_ < text_.size() && !ends_word(at_)) ++at_;
    token.text.assign(text_.substr(start, at_ - start));
    return token;
  }

  std::string_view text_;
  bool semicolon_comments_;
  std::size_t at_ = 0;
  Token next_;
  bool have_next_ = false;
};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool is_value(const Token& token) {
  return token.kind == TokenKind::word || token.kind == TokenKind::string;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A lump name as written: 1 to 8 bytes from '!' to '~', in upper case; empty when it is not
// one.
std::string lump_name_of(std::string_view text) {
  if (text.empty() || text.size() > 8) return {};
  std::string name;
  for (const char c : text) {
    if (c < '!' || c > '~') return {};
    name.push_back(upper(c));
  }
  return name;
}

// A map's name as a definition gives it; Hexen's numbers are MAPnn.
std::string map_name_of(std::string_view text) {
  if (is_digits(text) && text.size() <= 3) {
    const int number = std::stoi(std::string(text));
    std::string name = number < 10 ? "MAP0" : "MAP";
    name += std::to_string(number);
    return name;
  }
  return lump_name_of(text);
}

// The maps being read, each once.
struct MapList {
  std::vector<MapInfo> maps;

  MapInfo& map(const std::string& name) {
    for (MapInfo& map : maps) {
      if (map.map == name) return map;
    }
    maps.push_back({.map = name, .title = {}, .music = {}});
    return maps.back();
  }
};

void set_title(MapInfo& map, std::string_view raw) {
  std::string title = clean_text(raw);
  if (!title.empty()) map.title = std::move(title);
}

void set_music(MapInfo& map, std::string_view raw) {
  if (!raw.empty() && raw.front() == '$') return;  // a language lump's string: not known here
  std::string music = lump_name_of(raw);
  if (!music.empty()) map.music = std::move(music);
}

// Reads the value of `key` (after its '=', or without one) into `map` when the key is one of
// those read; the values after commas are passed over.
void read_field(Tokens& tokens, const std::string& key, MapInfo& map) {
  tokens.take_if(TokenKind::equals);
  if (!is_value(tokens.peek())) return;
  const Token value = tokens.take();
  if (same_word(key, "levelname")) set_title(map, value.text);
  if (same_word(key, "music")) set_music(map, value.text);
  while (tokens.peek().kind == TokenKind::comma) {
    tokens.take();
    if (is_value(tokens.peek())) tokens.take();
  }
}

// Passes over a block whose '{' was taken, and the blocks inside it.
void skip_block(Tokens& tokens) {
  for (std::size_t depth = 1; depth > 0;) {
    const Token token = tokens.take();
    if (token.kind == TokenKind::end) return;
    if (token.kind == TokenKind::open) ++depth;
    if (token.kind == TokenKind::close) --depth;
  }
}

// A map's block whose '{' was taken: `key = value` fields (or `key value`), up to its '}'.
void read_map_block(Tokens& tokens, MapInfo& map) {
  for (;;) {
    Token token = tokens.take();
    switch (token.kind) {
      case TokenKind::end:
      case TokenKind::close: return;
      case TokenKind::open: skip_block(tokens); break;
      case TokenKind::word: read_field(tokens, token.text, map); break;
      default: break;
    }
  }
}

// The definitions of MAPINFO other than `map` that end the properties of the older form.
constexpr std::array<std::string_view, 22> mapinfo_definitions = {
    "defaultmap",   "adddefaultmap",   "gamedefaults",    "cluster",     "clusterdef",
    "episode",      "clearepisodes",   "skill",           "clearskills", "gameinfo",
    "intermission", "automap",         "automap_overlay", "include",     "doomednums",
    "spawnnums",    "conversationids", "damagetype",      "cutscene",    "lock",
    "editornums",   "author"};

bool is_definition(std::string_view word) {
  for (const std::string_view definition : mapinfo_definitions) {
    if (same_word(word, definition)) return true;
  }
  return false;
}

}  // namespace

std::vector<MapInfo> read_umapinfo(std::span<const std::uint8_t> lump) {
  Tokens tokens(lump, false);
  MapList list;
  while (tokens.peek().kind != TokenKind::end) {
    const Token token = tokens.take();
    if (token.kind != TokenKind::word || !same_word(token.text, "map") ||
        !is_value(tokens.peek())) {
      continue;
    }
    const std::string name = map_name_of(tokens.take().text);
    if (name.empty() || !tokens.take_if(TokenKind::open)) continue;
    read_map_block(tokens, list.map(name));
  }
  return list.maps;
}

std::vector<MapInfo> read_mapinfo(std::span<const std::uint8_t> lump) {
  Tokens tokens(lump, true);
  MapList list;
  std::string current;  // the map whose properties follow, in the older form
  while (tokens.peek().kind != TokenKind::end) {
    const Token token = tokens.take();
    if (token.kind == TokenKind::open) {
      skip_block(tokens);  // another definition's block
      current.clear();
      continue;
    }
    if (token.kind != TokenKind::word) continue;
    if (same_word(token.text, "map")) {
      current.clear();
      if (!is_value(tokens.peek())) continue;
      const std::string name = map_name_of(tokens.take().text);
      if (name.empty()) continue;
      MapInfo& map = list.map(name);
      if (tokens.peek().kind == TokenKind::string) {
        set_title(map, tokens.take().text);
      } else if (tokens.peek().kind == TokenKind::word && same_word(tokens.peek().text, "lookup")) {
        tokens.take();
        if (is_value(tokens.peek())) tokens.take();
      }
      if (tokens.take_if(TokenKind::open)) {
        read_map_block(tokens, map);
      } else {
        current = name;
      }
    } else if (is_definition(token.text)) {
      current.clear();
    } else if (!current.empty() &&
               (same_word(token.text, "music") || same_word(token.text, "levelname"))) {
      read_field(tokens, token.text, list.map(current));
    }
  }
  return list.maps;
}

std::string read_gameinfo_title(std::span<const std::uint8_t> lump) {
  Tokens tokens(lump, false);
  while (tokens.peek().kind != TokenKind::end) {
    const Token token = tokens.take();
    if (token.kind != TokenKind::word || !same_word(token.text, "startuptitle") ||
        !tokens.take_if(TokenKind::equals) || !is_value(tokens.peek())) {
      continue;
    }
    std::string title = clean_text(tokens.take().text);
    if (!title.empty()) return title;
  }
  return {};
}

namespace {

// The music of MAP01 to MAP32 in the second game.
constexpr std::array<std::string_view, 32> second_game_music = {
    "D_RUNNIN", "D_STALKS", "D_COUNTD", "D_BETWEE", "D_DOOM",   "D_THE_DA", "D_SHAWN",  "D_DDTBLU",
    "D_IN_CIT", "D_DEAD",   "D_STLKS2", "D_THEDA2", "D_DOOM2",  "D_DDTBL2", "D_RUNNI2", "D_DEAD2",
    "D_STLKS3", "D_ROMERO", "D_SHAWN2", "D_MESSAG", "D_COUNT2", "D_DDTBL3", "D_AMPIE",  "D_THEDA3",
    "D_ADRIAN", "D_MESSG2", "D_ROMER2", "D_TENSE",  "D_SHAWN3", "D_OPENIN", "D_EVIL",   "D_ULTIMA"};

// What a map's name says of its place: 0 for ExMy (episode, map), 1 for MAPnn (number, 0),
// 2 for any other.
struct MapPlace {
  int group = 2;
  unsigned first = 0;
  unsigned second = 0;
};

// The number of at most 4 digits at the start of `text`, and how many digits there were.
std::size_t read_number(std::string_view text, unsigned& number) {
  std::size_t digits = 0;
  number = 0;
  while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + static_cast<unsigned>(text[digits] - '0');
    ++digits;
  }
  return digits;
}

MapPlace place_of(std::string_view map) {
  MapPlace place;
  if (map.size() > 3 && map.substr(0, 3) == "MAP") {
    const std::size_t digits = read_number(map.substr(3), place.first);
    if (digits > 0 && 3 + digits == map.size()) {
      place.group = 1;
      return place;
    }
  }
  if (map.size() > 1 && map[0] == 'E') {
    const std::size_t episode = read_number(map.substr(1), place.first);
    const std::size_t at = 1 + episode;
    if (episode > 0 && at < map.size() && map[at] == 'M') {
      const std::size_t number = read_number(map.substr(at + 1), place.second);
      if (number > 0 && at + 1 + number == map.size()) place.group = 0;
    }
  }
  if (place.group == 2) place = {};  // ordered by name alone
  return place;
}

}  // namespace

std::string default_map_music(std::string_view map) {
  const MapPlace place = place_of(map);
  if (place.group == 0) {
    std::string music = "D_";
    music += map;
    return music;
  }
  if (place.group == 1 && place.first >= 1 && place.first <= second_game_music.size()) {
    return std::string(second_game_music[place.first - 1]);
  }
  return {};
}

bool map_comes_before(std::string_view a, std::string_view b) {
  const MapPlace first = place_of(a);
  const MapPlace second = place_of(b);
  return std::tie(first.group, first.first, first.second, a) <
         std::tie(second.group, second.first, second.second, b);
}

}  // namespace brelvane
