// epd: runs a test suite of positions with "bm" (best move) or "am" (avoid move) operations
// and counts the positions solved.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "board/validate.h"
#include "eval/pawntable.h"
#include "hash/trans.h"
#include "uci/engine.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "search/search.h"
#include "tools.h"
#include "platform/output.h"

namespace {

// Milliseconds per position when neither --movetime nor --depth is given.
constexpr int DEFAULT_MOVETIME = 1000;

// One line of the suite. The moves stay text here, because reading them takes the legal moves of
// the position, which runEpd has only after setting up the FEN.
struct EpdCase {
    std::string fen;
    std::string id;
    std::vector<std::string> best;   // bm moves
    std::vector<std::string> avoid;  // am moves
};

// Splits at runs of whitespace and never returns an empty word. The casts matter: isspace is
// undefined for a negative char, which a byte above 127 can be.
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
    // The four fields carry no move counters, so a halfmove clock of 0 and move number 1 are added
    // to make a full FEN.
    c.fen = words[0] + " " + words[1] + " " + words[2] + " " + words[3] + " 0 1";
    // Finds where the fourth field ends in the line itself, so that the operations can be cut out
    // unchanged. Each search starts at the end of the field before, with nothing but whitespace in
    // between, so a short field such as "w" or "-" is not matched inside an earlier one.
    size_t fieldsEnd = 0;
    for (int k = 0; k < 4; ++k) {
        fieldsEnd = line.find(words[k], fieldsEnd) + words[k].size();
    }
    std::string rest = line.substr(fieldsEnd);
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find(';', start);
        // The last operation may go without its ';'.
        if (end == std::string::npos) end = rest.size();
        std::vector<std::string> op = splitWords(rest.substr(start, end - start));
        // Two semicolons in a row or blanks at the end give an operation without words, which has
        // no op[0] to look at. Operations other than bm, am and id are passed over.
        if (!op.empty()) {
            if (op[0] == "bm")
                c.best.assign(op.begin() + 1, op.end());
            else if (op[0] == "am")
                c.avoid.assign(op.begin() + 1, op.end());
            else if (op[0] == "id" && op.size() > 1) {
                // The id was split at its blanks, so it is joined again with single spaces before
                // the quotes come off: the words "pos and 12" become pos 12.
                c.id = op[1];
                for (size_t k = 2; k < op.size(); ++k) c.id += " " + op[k];
                if (c.id.size() >= 2 && c.id.front() == '"' && c.id.back() == '"')
                    c.id = c.id.substr(1, c.id.size() - 2);
            }
        }
        start = end + 1;
    }
    // Without a bm or am move there is nothing to score the search against, so the line counts as
    // unusable.
    return !c.best.empty() || !c.avoid.empty();
}

// Reads the bm or am moves of one case; false (each unreadable move reported) when any fails,
// since a suite scored with part of its answers would count wrongly.
bool readMoves(const MoveList& legal, const std::vector<std::string>& texts, const char* op,
               int lineNumber, std::vector<Move>& out) {
    bool ok = true;
    // Each text is copied because commas are cut from its end: "bm e4, d4" arrives as "e4," and
    // "d4". A comma standing alone leaves nothing and is passed over.
    for (std::string t : texts) {
        while (!t.empty() && t.back() == ',') t.pop_back();
        if (t.empty()) continue;
        SanResult r = moveFromText(legal, t.c_str());
        switch (r.status) {
        // This continue goes on with the next text of the for loop and so skips the ok = false
        // after the switch, which the failing cases reach through break.
        case SanStatus::Ok: out.push_back(r.move); continue;
        case SanStatus::Unreadable:
            fprintf(stderr, "epd: line %d: cannot read %s move '%s': expected %s\n", lineNumber, op,
                    t.c_str(), MOVE_NOTATIONS);
            break;
        case SanStatus::Illegal:
            fprintf(stderr, "epd: line %d: %s move '%s' is not legal in the position\n", lineNumber,
                    op, t.c_str());
            break;
        case SanStatus::Ambiguous: {
            std::string first = moveToString(r.move);
            fprintf(stderr, "epd: line %d: %s move '%s' is ambiguous: %s or %s\n", lineNumber, op,
                    t.c_str(), first.c_str(), moveToString(r.other).c_str());
            break;
        }
        }
        ok = false;
    }
    return ok;
}

bool listed(const std::vector<Move>& moves, Move m) {
    for (Move x : moves)
        if (x == m) return true;
    return false;
}

}  // namespace

int runEpd(int argc, char** argv) {
    const char* path = nullptr;
    // Zero stands for a flag that was not given; readNumber accepts nothing below 1 for either.
    long movetime = 0;
    long depth = 0;
    bool chess960 = false;
    for (int k = 0; k < argc; ++k) {
        const char* value = nullptr;
        if (strcmp(argv[k], "--chess960") == 0) {
            chess960 = true;
        } else if (strcmp(argv[k], "--movetime") == 0) {
            if (!flagValue("epd", argc, argv, k, value) ||
                !readNumber("epd", "--movetime", value, 1, 86400000, movetime))
                return EXIT_USAGE;
        } else if (strcmp(argv[k], "--depth") == 0) {
            if (!flagValue("epd", argc, argv, k, value) ||
                !readNumber("epd", "--depth", value, 1, MAX_PLY, depth))
                return EXIT_USAGE;
        } else if (strncmp(argv[k], "--", 2) == 0) {
            return usageError("epd", std::string("unknown flag ") + argv[k]);
        } else if (!path) {
            path = argv[k];
        } else {
            return usageError("epd", std::string("unexpected argument ") + argv[k]);
        }
    }
    if (!path) return usageError("epd", "expected a FILE");
    // The default time applies only when no limit was given, so --depth alone sets no time. With
    // both flags both limits go to the search.
    if (movetime <= 0 && depth <= 0) movetime = DEFAULT_MOVETIME;
    FILE* f = fopen(path, "r");
    if (!f) return inputError("epd", std::string("cannot open ") + path);
    // One engine serves the whole suite. The reference e points into it, so engine has to live
    // until the function returns.
    ToolsEngine engine = toolsEngine();
    EngineState& e = *engine;
    optionsRead(e.options, e.params);

    int total = 0, solved = 0, skipped = 0, lineNumber = 0;
    char buffer[4096];
    while (fgets(buffer, sizeof(buffer), f)) {
        ++lineNumber;
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Blank lines and lines whose first visible character is '#' are passed over without
        // counting as skipped, but they do count for the line number, so messages match the file.
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        EpdCase c;
        if (!parseLine(line, c)) {
            fprintf(stderr, "epd: line %d: no position with a bm or am operation\n", lineNumber);
            ++skipped;
            continue;
        }
        // The position is set up in e.pos, which both the legal move list and the search below
        // use.
        std::string problem = positionFromFenStrict(e.pos, c.fen.c_str(), nullptr, chess960);
        if (!problem.empty()) {
            fprintf(stderr, "epd: line %d: bad FEN: %s\n", lineNumber, problem.c_str());
            ++skipped;
            continue;
        }
        MoveList legal;
        genLegal(e.pos, legal);
        std::vector<Move> best, avoid;
        bool readable = readMoves(legal, c.best, "bm", lineNumber, best);
        // The call stands before && readable so that the am moves are read, and their errors
        // reported, even when a bm move has already failed.
        readable = readMoves(legal, c.avoid, "am", lineNumber, avoid) && readable;
        if (!readable) {
            ++skipped;
            continue;
        }
        // Both tables are emptied so that what an earlier position left in them does not influence
        // this one, and a result does not depend on the place in the suite.
        transClear(e.tt);
        pawnTableClear(e.pawns);

        // ctx is the search inside the engine, prepared anew for each position; the limits are set
        // after that and before searchRoot, whose outcome is then read from ctx.info.
        SearchContext& ctx = toolsSearch(e, e.pos);
        SearchLimits limits;
        limits.depth = int32_t(depth);
        limits.moveTime = int32_t(movetime);
        searchSetLimits(ctx, limits);
        searchRoot(ctx);
        const SearchInfo& si = ctx.info;

        // A search that ends without a move counts as failed, even for an am case, where no listed
        // move was played. A case with both operations must meet both.
        bool ok = si.bestMove != MOVE_NONE;
        if (!best.empty()) ok = ok && listed(best, si.bestMove);
        if (!avoid.empty()) ok = ok && !listed(avoid, si.bestMove);
        // Counts searched positions only; the final "solved N of M" leaves skipped lines out of M.
        ++total;
        if (ok) ++solved;
        std::string expected;
        for (const std::string& t : c.best) expected += " bm " + t;
        for (const std::string& t : c.avoid) expected += " am " + t;
        printf("%3d %-7s %-5s%s  depth %d nodes %llu  %s\n", total, ok ? "solved" : "failed",
               moveToString(si.bestMove).c_str(), expected.c_str(), si.iterDepth,
               (unsigned long long)si.nodes, c.id.c_str());
    }
    // A directory opens on some systems and fails only at the first read.
    const int readError = ferror(f) ? errno : 0;
    // The error number has been saved by now, as fclose may change errno.
    fclose(f);
    if (readError)
        return inputError("epd", std::string("cannot read ") + path + ": " + strerror(readError));
    printf("solved %d of %d\n", solved, total);
    // The score of the usable lines is printed first, but the exit status still reports bad input,
    // so a script notices that the suite was not run in full.
    if (skipped) {
        fprintf(stderr, "epd: %d line%s skipped for bad input (above)\n", skipped,
                skipped == 1 ? "" : "s");
        return EXIT_BAD_INPUT;
    }
    return EXIT_DONE;
}
