/*
 * Reads PGN games and writes them back, in stages. pgnNext cuts the next game out of the file as a
 * flat list of tokens without judging its moves, and pgnRead turns that list into a PgnGame,
 * playing each move on a board and nesting the variations. pgnWrite makes text of such a game, and
 * pgnDescribe names a raw game for messages, which works even when pgnRead has refused it. Between
 * calls the PgnReader holds the pushed-back character, whether a line has just begun and the
 * number of games so far, so one reader must serve the whole file.
 */
#include "pgn.h"

#include <cctype>
#include <cstring>

#include "board/validate.h"
#include "movegen/movegen.h"
#include "movegen/san.h"

namespace {

// Valid UTF-8 stays as it is; anything else is taken for Latin-1, whose bytes are the first
// 256 code points.
bool validUtf8(const std::string& s) {
    // Walks from lead byte to lead byte. The high bits of the lead byte tell how many continuation
    // bytes follow; -1 marks a byte that cannot start a character.
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // 0xC0 and 0xC1 look like two-byte leads but could only encode ASCII a second time, so
        // they are refused.
        if (more < 0 || (more && c < 0xC2 && more == 1)) return false;
        // For a multi-byte character this asks whether its last byte lies inside the string: a
        // lone 0xC3 at the end fails, 0xC3 0xA9 passes. For a single byte the test is never true.
        if (i + size_t(more) >= s.size() + (more ? 0 : 1)) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) >> 6) != 2) return false;
        i += size_t(more) + 1;
    }
    return true;
}

std::string toUtf8(const std::string& s) {
    if (validUtf8(s)) return s;
    std::string out;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // A Latin-1 byte from 0x80 up becomes two bytes, its top two bits in the first and its
            // low six in the second: 0xE9 gives 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads through a one-character push-back slot. -2 marks the slot as empty and not EOF, because
// EOF itself is pushed back when a word or NAG ends with the file. A second push-back before the
// next read would overwrite the first.
int readChar(PgnReader& r) {
    int c;
    if (r.pending != -2) {
        c = r.pending;
        r.pending = -2;
    } else {
        c = getc(r.file);
    }
    return c;
}

// Whitespace and control characters separate tokens.
bool isGap(int c) { return c <= ' ' || c == 127; }
// EOF is negative and so counts as a gap, which is why the reading loops test for EOF on their
// own. A zero byte is a gap as well and never reaches strchr, which would find it as the string's
// terminator.
bool isDelimiter(int c) { return isGap(c) || strchr("{}()[];$\"", c) != nullptr; }

// Marks after a move or on their own, and the position assessments the field types as text.
int nagOfSymbol(const std::string& s) {
    static const char* const symbols[][2] = {
        {"!", "1"},    {"?", "2"},   {"!!", "3"},  {"??", "4"},  {"!?", "5"},
        {"?!", "6"},   {"=", "10"},  {"+=", "14"}, {"=+", "15"}, {"+/-", "16"},
        {"-/+", "17"}, {"+-", "18"}, {"-+", "19"},
    };
    for (const auto& sym : symbols)
        if (s == sym[0]) return atoi(sym[1]);
    // No NAG is stored with number 0, so 0 can mean that the text is no symbol.
    return 0;
}

bool isResult(const std::string& s) {
    return s == "1-0" || s == "0-1" || s == "1/2-1/2" || s == "*";
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool pgnNext(PgnReader& r, PgnRaw& game) {
    // Cuts out one game and returns false when the file holds no more. A game ends at a result
    // outside variations, at a '[' after movetext, or at the end of the file, so a game without a
    // result is still delivered.
    game.items.clear();
    bool movetext = false;  // something besides tags was read
    int depth = 0;
    auto finish = [&] {
        // Games are numbered from 1 as they are delivered; dropped fragments get no number.
        game.number = ++r.games;
        return true;
    };
    // Comments or a result with neither tags nor moves are no game.
    auto isGame = [&] {
        for (const PgnItem& item : game.items)
            if (item.kind == PgnToken::Tag || item.kind == PgnToken::MoveText) return true;
        return false;
    };
    auto drop = [&] {
        game.items.clear();
        movetext = false;
        depth = 0;
    };
    for (;;) {
        int c = readChar(r);
        if (c == EOF) return isGame() && finish();
        const bool atLineStart = r.lineStart;
        r.lineStart = c == '\n';
        // A '%' in the first column makes the whole line an escape, to be ignored. This is what
        // lineStart is kept for across tokens and calls.
        if (atLineStart && c == '%') {
            while (c != EOF && c != '\n') c = readChar(r);
            r.lineStart = true;
            continue;
        }
        // A byte order mark before the first game.
        if (r.games == 0 && game.items.empty() && c == 0xEF) {
            // The three bytes EF BB BF are passed over, and lineStart is put back so that a '%'
            // right after them still counts as first in its line.
            int c2 = readChar(r), c3 = readChar(r);
            if (c2 == 0xBB && c3 == 0xBF) {
                r.lineStart = atLineStart;
                continue;
            }
            if (c3 != EOF) r.pending = c3;
            continue;  // a stray byte before any game is no game
        }
        if (isGap(c)) continue;
        if (c == '[') {
            // What came before this tag was neither tag nor move, for instance a comment after the
            // previous game's result, so it is thrown away and the tag opens a fresh game.
            if (movetext && !isGame()) drop();
            if (movetext) {
                // The '[' belongs to the next game. It is pushed back and lineStart restored, so
                // the next call starts exactly here.
                r.pending = c;
                r.lineStart = atLineStart;
                return finish();
            }
            PgnItem tag{PgnToken::Tag, "", "", 0};
            c = readChar(r);
            while (c != EOF && isGap(c)) c = readChar(r);
            while (c != EOF && !isGap(c) && c != '"' && c != ']') {
                tag.text += char(c);
                c = readChar(r);
            }
            while (c != EOF && isGap(c) && c != '\n') c = readChar(r);
            if (c == '"') {
                // A line end also closes the value, so a missing quote costs one tag and not the
                // rest of the file.
                for (c = readChar(r); c != EOF && c != '"' && c != '\n'; c = readChar(r)) {
                    if (c == '\\') {
                        int next = readChar(r);
                        if (next == '"' || next == '\\') {
                            c = next;
                        } else {
                            r.pending = next;
                        }
                    }
                    tag.value += char(c);
                }
                if (c == '"') c = readChar(r);
            }
            while (c != EOF && c != ']' && c != '\n') c = readChar(r);
            r.lineStart = c == '\n';
            tag.text = toUtf8(tag.text);
            tag.value = toUtf8(tag.value);
            if (!tag.text.empty()) game.items.push_back(std::move(tag));
            continue;
        }
        // From here on the character is not part of a tag, so the next '[' starts a new game.
        movetext = true;
        if (c == '{' || c == ';') {
            // Neither kind of comment nests or knows escapes: the first '}' or line end closes it,
            // and brackets, quotes and results inside are plain text.
            const int end = c == '{' ? '}' : '\n';
            std::string text;
            for (c = readChar(r); c != EOF && c != end; c = readChar(r)) text += char(c);
            r.lineStart = c == '\n';
            game.items.push_back({PgnToken::Comment, toUtf8(text), "", 0});
            continue;
        }
        if (c == '(') {
            // The depth only serves to tell a result inside a variation from the one that ends the
            // game. Whether the brackets match is checked by readLine.
            ++depth;
            game.items.push_back({PgnToken::Open, "(", "", 0});
            continue;
        }
        if (c == ')') {
            --depth;
            game.items.push_back({PgnToken::Close, ")", "", 0});
            continue;
        }
        if (c == '$') {
            int n = 0;
            // Capped at 999 at each digit, so a long run of digits cannot overflow: 12345 goes 1,
            // 12, 123, 999, 999. A '$' without digits and "$0" leave n at 0 and are dropped.
            for (c = readChar(r); c >= '0' && c <= '9'; c = readChar(r))
                n = std::min(n * 10 + (c - '0'), 999);
            r.pending = c;
            if (n > 0) game.items.push_back({PgnToken::Nag, "", "", n});
            continue;
        }
        if (c == '}' || c == ']' || c == '"') continue;  // stray closers
        std::string word;
        while (c != EOF && !isDelimiter(c)) {
            // "12." and "12..." number the move that follows, glued to it or not.
            if (c == '.' && allDigits(word)) {
                while (c == '.') c = readChar(r);
                word.clear();
                continue;
            }
            word += char(c);
            c = readChar(r);
        }
        // The character that ended the word may open a comment, tag or variation, so it goes back
        // for the next round.
        r.pending = c;
        if (word.empty() || allDigits(word)) continue;
        if (isResult(word)) {
            game.items.push_back({PgnToken::Result, word, "", 0});
            // A result inside a variation does not end the game. It stays in the list, and
            // readLine refuses the game for it later.
            if (depth > 0) continue;
            if (isGame()) return finish();
            drop();
            continue;
        }
        if (int nag = nagOfSymbol(word)) {
            game.items.push_back({PgnToken::Nag, "", "", nag});
            continue;
        }
        // Marks glued to the move are NAGs of it.
        size_t marks = word.size();
        while (marks > 0 && (word[marks - 1] == '!' || word[marks - 1] == '?')) --marks;
        // "Nf3!?" is cut into the move "Nf3" and NAG 5. A run of marks that is not in the table,
        // such as "!!!", is cut off too but gives no NAG.
        const int nag = nagOfSymbol(word.substr(marks));
        game.items.push_back({PgnToken::MoveText, toUtf8(word.substr(0, marks)), "", 0});
        if (nag) game.items.push_back({PgnToken::Nag, "", "", nag});
    }
}

namespace {

// State shared by the nested readLine calls: at moves through the items once, whatever the depth,
// so after a variation the outer line goes on behind its closing bracket. items is a reference, so
// the raw game must outlive the reader.
struct MoveReader {
    const std::vector<PgnItem>& items;
    size_t at = 0;
    int startPly = 0;  // 0 when white moves first, 1 when black does
    int startMove = 1;
    std::string error;
    std::string result;
};

// The ply counts from 0 at the start of the game. With Black to move at move 10, ply 0 is labelled
// "10... " and ply 1 "11. ".
std::string moveLabel(const MoveReader& r, int ply, const std::string& text) {
    const int n = r.startMove + (ply + r.startPly) / 2;
    return std::to_string(n) + ((ply + r.startPly) % 2 ? "... " : ". ") + text;
}

// Reads moves from pos on until the line's closing bracket (depth > 0) or the end.
bool readLine(MoveReader& r, Position pos, int ply, int depth, PgnLine& line) {
    // The position before the last move played. A variation replaces that move, so it starts from
    // here and not from pos.
    Position before = pos;
    while (r.at < r.items.size()) {
        const PgnItem& item = r.items[r.at++];
        switch (item.kind) {
        case PgnToken::Tag: break;
        case PgnToken::Comment:
            if (line.moves.empty())
                line.comments.push_back(item.text);
            else
                line.moves.back().comments.push_back(item.text);
            break;
        case PgnToken::Nag:
            // A NAG before the first move has nothing to belong to and is ignored.
            if (!line.moves.empty()) line.moves.back().nags.push_back(item.nag);
            break;
        case PgnToken::Result:
            if (depth > 0) {
                r.error = "a result inside a variation";
                return false;
            }
            r.result = item.text;
            break;
        case PgnToken::Close:
            if (depth == 0) {
                r.error = "a ')' closes no variation";
                return false;
            }
            return true;
        case PgnToken::Open: {
            if (line.moves.empty()) {
                r.error = "a variation before any move";
                return false;
            }
            PgnLine variation;
            // The variation gets the ply of the move it replaces: after 1. e4 e5 ply is 2, and a
            // variation there starts at ply 1 from the position after e4. pos is passed by value,
            // so the outer line's board is untouched.
            if (!readLine(r, before, ply - 1, depth + 1, variation)) return false;
            // A variation without moves is left out, together with any comments in it; writeLine
            // relies on the stored ones having moves.
            if (!variation.moves.empty())
                line.moves.back().variations.push_back(std::move(variation));
            break;
        }
        case PgnToken::MoveText: {
            MoveList legal;
            genLegal(pos, legal);
            const SanResult read = moveFromText(legal, item.text.c_str());
            if (read.status != SanStatus::Ok) {
                const char* why = read.status == SanStatus::Illegal     ? "is not legal"
                                  : read.status == SanStatus::Ambiguous ? "is ambiguous"
                                                                        : "is not a move";
                r.error = moveLabel(r, ply, item.text) + " " + why + " in " + positionToFen(pos);
                return false;
            }
            PgnMove m;
            m.move = read.move;
            // The SAN is made anew from the move, so the file's own spelling is not kept. It needs
            // the position before the move and so comes ahead of make.
            m.san = moveToSan(pos, read.move);
            line.moves.push_back(std::move(m));
            before = pos;
            trimKeyHistory(pos);
            UndoInfo undo;
            make(pos, undo, read.move);
            ++ply;
            break;
        }
        }
    }
    // The items ran out inside a variation; a proper end returns at the ')' above.
    if (depth > 0) {
        r.error = "a variation is not closed";
        return false;
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Export form: a comment holds no '}', and runs of spaces and line ends are one space.
void addCommentWords(std::vector<std::string>& words, const std::string& comment) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : comment) {
        if (isGap(static_cast<unsigned char>(c))) {
            // clear() must follow the move, since a moved-from string may hold anything.
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            // A '}' would end the comment early when the text is read back.
            part += c == '}' ? ')' : c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    // A comment of blanks alone has no first or last part to carry the braces, so it is written as
    // an empty pair.
    if (parts.empty()) {
        words.push_back("{}");
        return;
    }
    // The braces sit on the first and last words, so "good move" becomes "{good" and "move}", and
    // a line can break between them.
    parts.front() = "{" + parts.front();
    parts.back() += "}";
    for (std::string& p : parts) {
        // A line that began with '%' would be read as an escape line.
        if (p[0] == '%' && !words.empty())
            words.back() += " " + p;
        else
            words.push_back(std::move(p));
    }
}

// Appends the line as words for pgnWrite to wrap. ply is that of the line's first move, and a
// variation gets the ply of the move it replaces, so both show the same move number.
void writeLine(const PgnGame& g, const PgnLine& line, int ply, std::vector<std::string>& words) {
    const int startBlack = g.start.side == BLACK;
    // Tells whether a black move needs its number: at the start of a line, or when a comment or
    // variation came between it and the white move. White moves are numbered regardless.
    bool number = true;
    for (const std::string& c : line.comments) addCommentWords(words, c);
    for (const PgnMove& m : line.moves) {
        const int n = g.startMove + (ply + startBlack) / 2;
        // Number and move form one word, so no line break can fall between them.
        if ((ply + startBlack) % 2 == 0)
            words.push_back(std::to_string(n) + ". " + m.san);
        else if (number)
            words.push_back(std::to_string(n) + "... " + m.san);
        else
            words.push_back(m.san);
        number = false;
        for (int nag : m.nags) {
            // Built by appending: GCC 12 warns falsely on "$" + a temporary string.
            std::string word = "$";
            word += std::to_string(nag);
            words.push_back(word);
        }
        for (const std::string& c : m.comments) addCommentWords(words, c);
        for (const PgnLine& v : m.variations) {
            words.push_back("(");
            // Index just after the "(" placeholder. Once the variation is written, the bracket is
            // joined to its first word and the placeholder erased, and ")" goes on the last word,
            // giving "(1. d4" up to "d5)". This needs at least one word from the variation.
            const size_t first = words.size();
            writeLine(g, v, ply, words);
            if (words.size() > first) words[first] = "(" + words[first];
            words.erase(words.begin() + long(first) - 1);
            words.back() += ")";
        }
        number = !m.comments.empty() || !m.variations.empty();
        ++ply;
    }
}

// Undoes what the tag reader in pgnNext does: quotes and backslashes get a backslash. Line ends
// and control characters become spaces, as a line end would cut the value off on reading.
std::string escapeTag(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '"' || c == '\\') out += '\\';
        out += isGap(static_cast<unsigned char>(c)) ? ' ' : c;
    }
    return out;
}

}  // namespace

// Fills game from the raw items, or returns false with error set. Nothing already in game is
// cleared, so tags and moves of an earlier game would mix in. The order matters: the variant
// decides how the FEN is read, and the start position comes before the moves.
bool pgnRead(const PgnRaw& raw, PgnGame& game, std::string& error) {
    game.number = raw.number;
    // pgnSetTag replaces a tag of the same name, so of two equal tags the later value is kept, in
    // the place of the first.
    for (const PgnItem& item : raw.items)
        if (item.kind == PgnToken::Tag) pgnSetTag(game, item.text.c_str(), item.value);
    if (const std::string* variant = pgnTag(game, "Variant")) {
        const std::string v = lower(*variant);
        if (v.find("960") != std::string::npos || v.find("fischer") != std::string::npos) {
            game.chess960 = true;
        } else if (!v.empty() && v != "standard" && v != "chess" && v != "normal" &&
                   v != "from position") {
            error = "the variant '" + *variant + "' is not chess";
            return false;
        }
    }
    const std::string* fen = pgnTag(game, "FEN");
    // A start from a FEN says so, as export form asks, before the FEN.
    if (fen && !pgnTag(game, "SetUp")) {
        for (size_t k = 0; k < game.tags.size(); ++k)
            if (game.tags[k].first == "FEN") {
                game.tags.insert(game.tags.begin() + long(k), {"SetUp", "1"});
                break;
            }
        // The insertion moved the elements of the vector, so the old pointer is no longer valid
        // and the tag is looked up again.
        fen = pgnTag(game, "FEN");
    }
    const std::string problem = positionFromFenStrict(game.start, fen ? fen->c_str() : START_FEN,
                                                      &game.startMove, game.chess960);
    if (!problem.empty()) {
        error = "bad FEN: " + problem;
        return false;
    }
    // A FEN with move number 0 would otherwise number the game from 0.
    if (game.startMove < 1) game.startMove = 1;
    MoveReader r{raw.items, 0, game.start.side == BLACK, game.startMove, "", ""};
    if (!readLine(r, game.start, 0, 0, game.main)) {
        error = r.error;
        return false;
    }
    const std::string* tagResult = pgnTag(game, "Result");
    // The result in the movetext goes before the Result tag, which counts only if it is one of the
    // four valid texts; otherwise the game is "*".
    game.result = !r.result.empty()                   ? r.result
                  : tagResult && isResult(*tagResult) ? *tagResult
                                                      : "*";
    // The tag is brought into line with the chosen result, so the header and the end of the
    // movetext agree when written.
    pgnSetTag(game, "Result", game.result);
    return true;
}

// The name must match exactly. The pointer leads into game.tags and lasts only until a tag is
// added; null means there is no such tag.
const std::string* pgnTag(const PgnGame& game, const char* name) {
    for (const auto& [n, v] : game.tags)
        if (n == name) return &v;
    return nullptr;
}

void pgnSetTag(PgnGame& game, const char* name, const std::string& value) {
    for (auto& [n, v] : game.tags) {
        if (n == name) {
            v = value;
            return;
        }
    }
    game.tags.emplace_back(name, value);
}

// Shows the game's number and its first three tags, as in: game 2 (Event "Open", Site "?", Date
// "?"). Without tags it is just the number.
std::string pgnDescribe(const PgnRaw& raw) {
    std::string text = "game " + std::to_string(raw.number);
    int shown = 0;
    for (const PgnItem& item : raw.items) {
        if (item.kind != PgnToken::Tag || shown == 3) continue;
        // shown++ is 0 for the first tag, which opens the bracket; later tags get a comma.
        text += (shown++ ? ", " : " (") + item.text + " \"" + item.value + "\"";
    }
    return shown ? text + ")" : text;
}

std::string pgnWrite(const PgnGame& game) {
    std::string out;
    for (const auto& [name, value] : game.tags)
        out += "[" + name + " \"" + escapeTag(value) + "\"]\n";
    out += "\n";
    std::vector<std::string> words;
    writeLine(game, game.main, 0, words);
    words.push_back(game.result);
    size_t lineLength = 0;
    for (const std::string& w : words) {
        // Lines hold up to 79 characters, counting the space before the word: at 70, a word of 8
        // still fits and one of 9 starts a new line. A word longer than that gets a line of its
        // own, unbroken.
        if (lineLength > 0 && lineLength + 1 + w.size() > 79) {
            out += "\n";
            lineLength = 0;
        }
        if (lineLength > 0) {
            out += " ";
            ++lineLength;
        }
        out += w;
        lineLength += w.size();
    }
    out += "\n\n";
    return out;
}
