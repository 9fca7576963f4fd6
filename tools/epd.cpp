// epd: runs a test suite of positions with "bm" (best move) or "am" (avoid move) operations
// and counts the positions solved.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "hash/pawntable.h"
#include "hash/trans.h"
#include "uci/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools.h"
#include "platform/output.h"

namespace {

constexpr int DEFAULT_MOVETIME = 1000;

struct EpdCase {
    std::string fen;
    std::string id;
    std::vector<std::string> best;   // bm moves
    std::vector<std::string> avoid;  // am moves
};

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// "FEN-fields bm e2e4 d2d4; am g1f3; id "name";": four FEN fields, then operations ended by ';'.
bool parseLine(const std::string& line, EpdCase& c) {
    std::vector<std::string> words = splitWords(line);
    if (words.size() < 4) return false;
    c.fen = words[0] + " " + words[1] + " " + words[2] + " " + words[3] + " 0 1";
    size_t fieldsEnd = 0;
    for (int k = 0; k < 4; ++k) {
        fieldsEnd = line.find(words[k], fieldsEnd) + words[k].size();
    }
    std::string rest = line.substr(fieldsEnd);
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find(';', start);
        if (end == std::string::npos) end = rest.size();
        std::vector<std::string> op = splitWords(rest.substr(start, end - start));
        if (!op.empty()) {
            if (op[0] == "bm") c.best.assign(op.begin() + 1, op.end());
            else if (op[0] == "am") c.avoid.assign(op.begin() + 1, op.end());
            else if (op[0] == "id" && op.size() > 1) {
                c.id = op[1];
                for (size_t k = 2; k < op.size(); ++k) c.id += " " + op[k];
                if (c.id.size() >= 2 && c.id.front() == '"' && c.id.back() == '"')
                    c.id = c.id.substr(1, c.id.size() - 2);
            }
        }
        start = end + 1;
    }
    return !c.best.empty() || !c.avoid.empty();
}

bool listed(const MoveList& legal, const std::vector<std::string>& texts, Move m) {
    for (const std::string& t : texts)
        if (moveFromString(legal, t.c_str()) == m) return true;
    return false;
}

int runEpd(int argc, char** argv) {
    const char* path = nullptr;
    int movetime = 0;
    int depth = 0;
    for (int k = 0; k < argc; ++k) {
        if (strcmp(argv[k], "--movetime") == 0 && k + 1 < argc) movetime = atoi(argv[++k]);
        else if (strcmp(argv[k], "--depth") == 0 && k + 1 < argc) depth = atoi(argv[++k]);
        else if (!path) path = argv[k];
        else {
            fprintf(stderr, "epd: unexpected argument %s\n", argv[k]);
            return 2;
        }
    }
    if (!path) {
        fprintf(stderr, "usage: corvanth-tools epd FILE [--movetime MS] [--depth D]\n");
        return 2;
    }
    if (movetime <= 0 && depth <= 0) movetime = DEFAULT_MOVETIME;
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "epd: cannot open %s\n", path);
        return 1;
    }
    toolsInitEngine();
    EngineState& e = engine;
    optionsRead(e.options, e.params);

    int total = 0, solved = 0, lineNumber = 0;
    char buffer[4096];
    while (fgets(buffer, sizeof(buffer), f)) {
        ++lineNumber;
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        EpdCase c;
        if (!parseLine(line, c)) continue;
        if (!positionFromFen(e.pos, c.fen.c_str())) {
            fprintf(stderr, "epd: line %d: bad position\n", lineNumber);
            continue;
        }
        MoveList legal;
        genLegal(e.pos, legal);
        transClear(e.tt);
        pawnTableClear(e.pawns);

        int64_t start = getTime();
        SearchContext& ctx = toolsSearch(e.pos);
        SearchInfo& si = ctx.info;
        if (depth > 0) {
            si.depthLimited = 1;
            si.maxDepth = depth;
        }
        if (movetime > 0) {
            si.timeLimited = 1;
            si.allotted = movetime;
            si.softStop = si.hardStop = start + movetime;
        }
        si.status = THINKING;
        searchRoot(ctx);

        bool ok = si.bestMove != MOVE_NONE;
        if (!c.best.empty()) ok = ok && listed(legal, c.best, si.bestMove);
        if (!c.avoid.empty()) ok = ok && !listed(legal, c.avoid, si.bestMove);
        ++total;
        if (ok) ++solved;
        std::string expected;
        for (const std::string& t : c.best) expected += " bm " + t;
        for (const std::string& t : c.avoid) expected += " am " + t;
        printf("%3d %-7s %-5s%s  depth %d nodes %llu  %s\n", total, ok ? "solved" : "failed",
               moveToString(si.bestMove), expected.c_str(), si.iterDepth,
               (unsigned long long)si.nodes, c.id.c_str());
    }
    fclose(f);
    printf("solved %d of %d\n", solved, total);
    return 0;
}

ToolRegistration reg("epd", "FILE [--movetime MS] [--depth D]  run a bm/am test suite", runEpd);

}  // namespace
