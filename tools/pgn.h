// PGN games in and out, as the field writes them: tag pairs, brace and rest-of-line comments,
// NAGs and move marks, recursive variations, % escape lines, move numbers with or without
// dots, SetUp/FEN starts and Chess960. Text that is not UTF-8 is read as Latin-1; the writer
// writes UTF-8 in lines of at most 80 characters.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/position.h"

// One game's text cut into tokens, before any move is read.
enum class PgnToken { Tag, Comment, Nag, MoveText, Open, Close, Result };
struct PgnItem {
    PgnToken kind;
    std::string text;   // the move, the comment, the result, the tag's name
    std::string value;  // a tag's value
    int nag = 0;
};
struct PgnRaw {
    std::vector<PgnItem> items;
    uint64_t number = 0;  // 1, 2, ... in the input
};

// Cuts a stream into games. A game ends at its result token or where the next one's tag pairs
// begin; text that belongs to no game (an empty tag section, stray text) is dropped.
struct PgnReader {
    FILE* file = nullptr;
    uint64_t games = 0;
    int pending = -2;  // a character read ahead, -2 for none
    bool lineStart = true;
};
bool pgnNext(PgnReader& reader, PgnRaw& game);

struct PgnLine;
struct PgnMove {
    Move move = MOVE_NONE;
    std::string san;  // written by moveToSan
    std::vector<int> nags;
    std::vector<std::string> comments;  // after the move
    std::vector<PgnLine> variations;    // alternatives to this move
};
struct PgnLine {
    std::vector<std::string> comments;  // before its first move
    std::vector<PgnMove> moves;
};

struct PgnGame {
    uint64_t number = 0;
    std::vector<std::pair<std::string, std::string>> tags;
    PgnLine main;
    std::string result = "*";
    Position start;
    int startMove = 1;  // the full-move number of the start position
    bool chess960 = false;
};

// Reads the moves of a cut game; false with the reason in `error` when a move is not legal or
// not readable, the FEN is bad or the variations do not close.
bool pgnRead(const PgnRaw& raw, PgnGame& game, std::string& error);
// The value of a tag, or null.
const std::string* pgnTag(const PgnGame& game, const char* name);
void pgnSetTag(PgnGame& game, const char* name, const std::string& value);
// "game 7 (White "A", Black "B", Event "C")": what a report calls a game.
std::string pgnDescribe(const PgnRaw& raw);
// The whole game in export form, ended by a blank line.
std::string pgnWrite(const PgnGame& game);
