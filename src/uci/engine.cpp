// Engine state, start-up, and the commands of the idle loop.
#include "uci/engine.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/movetext.h"
#include "board/tables.h"
#include "board/validate.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/thread.h"
#include "search/strength.h"

const char* const VERSION_TEXT = "20090922";

namespace {
constexpr int TOKEN_SIZE = 16;

const char* skipSpace(const char* p) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

bool chess960(const EngineState& e) { return optionCheck(e.options, "UCI_Chess960"); }

// Refuses a position no game can reach, with its reason; true when it is one.
bool refuseImpossible(const Position& pos) {
    const PositionCheck check = checkGamePosition(pos);
    if (check.problem == PositionProblem::None) return false;
    outPrint(OUT_STDOUT | OUT_LOG, "info string Impossible position: %s\n",
             positionProblemText(check).c_str());
    return true;
}

void positionCommand(EngineState& e, const char* line) {
    const char* p = strlen(line) >= 9 ? line + 9 : line + strlen(line);
    p = skipSpace(p);
    if (keywordMatch(p, "startpos")) {
        p = skipSpace(p + 8);
        positionFromFen(e.pos, START_FEN, chess960(e));
        e.positionRefused = false;
    } else if (keywordMatch(p, "fen")) {
        p = skipSpace(p + 3);
        // Refused until set-up and the checks pass. The moves belong to a refused FEN: playing
        // them on the old position would be wrong.
        e.positionRefused = true;
        Position set = e.pos;
        FenResult fen = positionFromFen(set, p, chess960(e));
        if (fen.error == FenError::BadSide) {
            // At the end of the text there is no character to show.
            if (fen.found)
                outPrint(OUT_STDOUT | OUT_LOG, "info string FEN Error: %c\n", fen.found);
            else
                outPrint(OUT_STDOUT | OUT_LOG, "info string FEN Error: \n");
        }
        if (fenPlacementError(fen)) outPrint(OUT_STDOUT | OUT_LOG, "info string FEN Error 1!\n");
        // The reader's message stays; a wrong number of kings is a position no game reaches,
        // and the GUI hears which king it is.
        if (fen.error == FenError::KingCount)
            outPrint(OUT_STDOUT | OUT_LOG, "info string Impossible position: %s\n",
                     fenErrorText(fen).c_str());
        if (!fenOk(fen) || refuseImpossible(set)) return;
        e.pos = set;
        e.positionRefused = false;
        while (*p && !keywordMatch(p, "moves")) ++p;
    }
    p = skipSpace(p);
    if (!keywordMatch(p, "moves")) return;
    // Legal moves from an accepted position never reach an impossible one, so only the start
    // needs the check; moves on a refused position's stand-in would not be the game's.
    if (e.positionRefused) {
        outPrint(OUT_STDOUT | OUT_LOG, "info string No valid position to play the moves on\n");
        return;
    }
    p = skipSpace(p + 5);
    MoveList list;
    while (*p) {
        char token[TOKEN_SIZE];
        int n = 0;
        while (p[n] && !isspace(static_cast<unsigned char>(p[n]))) ++n;
        int copied = n < TOKEN_SIZE - 1 ? n : TOKEN_SIZE - 1;
        memcpy(token, p, copied);
        token[copied] = '\0';
        genLegal(e.pos, list);
        // A token too long for the buffer is no move: report it rather than cut it.
        Move m = n < TOKEN_SIZE ? moveFromString(list, token) : MOVE_NONE;
        if (!m) {
            outPrint(OUT_STDOUT | OUT_LOG, "info string Illegal move: %s\n", token);
            return;
        }
        trimKeyHistory(e.pos);
        UndoInfo undo;
        make(e.pos, undo, m);
        p = skipSpace(p + n);
    }
}

void setoptionCommand(EngineState& e, char* line) {
    char* name = strstr(line, "name ");
    char* value = strstr(line, "value ");
    if (name && !value) {
        // A button has no value: "setoption name Clear Hash".
        char button[64];
        snprintf(button, sizeof button, "%s", name + 5);
        size_t n = strlen(button);
        while (n > 0 && isspace(static_cast<unsigned char>(button[n - 1]))) button[--n] = '\0';
        const OptionRow* row = optionFind(button);
        if (row && row->kind == OptionKind::Button && row->onChange) row->onChange(e);
        return;
    }
    if (!name || !value || name >= value) return;
    name += 5;
    value += 6;
    if (value - 7 < name) return;  // "name value x": no room for a name
    char saved = value[-7];
    value[-7] = '\0';
    if (optionSet(e.options, name, value)) {
        const OptionRow* row = optionFind(name);
        if (row->onChange) row->onChange(e);
    }
    value[-7] = saved;
}

void uciCommand(const EngineState& e) {
    outPrint(OUT_STDOUT | OUT_LOG, "id name Corvanth %s\n", VERSION_TEXT);
    outPrint(OUT_STDOUT | OUT_LOG, "id author Darnquist\n");
    optionsList(e.options);
    outPrint(OUT_STDOUT | OUT_LOG, "uciok\n");
}

// A size or count the engine takes: a negative value is none.
uint64_t optionCount(const EngineState& e, NamedOption<OptionKind::Spin> option) {
    int64_t v = optionSpin(e.options, option);
    return v < 0 ? 0 : uint64_t(v);
}
}  // namespace

// Windows GUIs end lines with CR-LF; the CR must never reach a token or an option value.
void stripCarriageReturn(char* line) {
    size_t n = strlen(line);
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
        line[n - 2] = '\n';
        line[n - 1] = '\0';
    } else if (n >= 1 && line[n - 1] == '\r') {
        line[n - 1] = '\0';
    }
}

bool keywordMatch(const char* text, const char* keyword) {
    for (; *keyword; ++text, ++keyword) {
        int a = tolower(static_cast<unsigned char>(*text));
        if (a != tolower(static_cast<unsigned char>(*keyword))) return false;
    }
    return true;
}

// A table too large for the machine costs the GUI its engine if it ends the program: the
// engine says so once and goes on with the largest table it can have, halving down to the
// small table.
void engineAllocTrans(EngineState& e, uint64_t megabytes) {
    if (megabytes > uint64_t(TRANS_MAX_MB)) megabytes = TRANS_MAX_MB;
    if (transAlloc(e.tt, megabytes)) return;
    outPrint(OUT_STDOUT | OUT_LOG,
             "info string Not enough memory to allocate transposition table.\n");
    uint64_t mb = transMegabytes(megabytes);
    uint64_t tried = 1;
    while (tried * 2 <= mb) tried *= 2;
    for (mb = tried / 2; mb >= TRANS_SMALL_MB; mb /= 2)
        if (transAlloc(e.tt, mb)) break;
    // With no table at all the searches still run: probes find nothing, stores are dropped.
    uint64_t bytes = e.tt.ttTable ? (e.tt.ttMask + 1) * sizeof(TransEntry) : 0;
    outPrint(OUT_LOG, "info string Transposition table: %llu MB\n",
             (unsigned long long)(bytes >> 20));
}

void engineAllocPawns(EngineState& e, uint64_t n) {
    if (n > uint64_t(PAWN_MAX_BITS)) n = PAWN_MAX_BITS;
    if (pawnTableAllocate(e.pawns, n)) return;
    outPrint(OUT_STDOUT | OUT_LOG, "info string Not enough memory to allocate pawn table.\n");
    while (n > uint64_t(PAWN_MIN_BITS) && !pawnTableAllocate(e.pawns, --n)) {}
    outPrint(OUT_LOG, "info string Pawn table: 2^%llu entries\n", (unsigned long long)n);
}

void engineResizeTable(EngineState& e) {
    // A small request gets the small table (transMegabytes), whatever table there was.
    engineAllocTrans(e, optionCount(e, "Hash"));
}

void engineResizePawnTable(EngineState& e) { engineAllocPawns(e, optionCount(e, "Pawn Hash")); }

void engineOpenBook(EngineState& e) { bookOpen(e.book, optionText(e.options, "Book File")); }

void engineSetThreads(EngineState& e) {
    uint64_t threads = optionCount(e, "Threads");
    if (threads < 1) threads = 1;
    if (threads > uint64_t(MAX_THREADS)) threads = MAX_THREADS;
    if (int(threads) - 1 != poolSize(e.pool)) poolResize(e.pool, int(threads) - 1);
}

void engineClearHash(EngineState& e) {
    transClear(e.tt);
    pawnTableClear(e.pawns);
    poolClearTables(e.pool);
}

void engineSetChess960(EngineState& e) { positionSetChess960(e.pos, chess960(e)); }

void engineLoadTablebases(EngineState& e) {
    const std::string path = optionText(e.options, "SyzygyPath");
    tbLoad(e.tb, path);
    // No folder unloads quietly.
    if (optionTextEmpty(path.c_str())) return;
    if (!tbBuiltIn())
        outPrint(OUT_STDOUT | OUT_LOG, "info string This build has no tablebase prober\n");
    if (!e.tb.unreadable.empty())
        outPrint(OUT_STDOUT | OUT_LOG, "info string Cannot read tablebase folder %s\n",
                 e.tb.unreadable.c_str());
    outPrint(OUT_STDOUT | OUT_LOG, "info string Found %d tablebases\n", e.tb.tables);
}

void engineSetLogs(EngineState& e) { logsSetEnabled(optionCheck(e.options, "Log Files")); }

namespace {

bool loadEmbeddedNet(EngineState& e) {
    if (NNUE_EMBEDDED_SIZE == 0 ||
        netLoad(e.net, NNUE_EMBEDDED, NNUE_EMBEDDED_SIZE) != NetError::None) {
        e.net = Network{};
        e.netName.clear();
        return false;
    }
    e.netName = std::string("embedded ") + NNUE_EMBEDDED_NAME;
    return true;
}

}  // namespace

void engineLoadNetwork(EngineState& e) {
    const std::string path = optionText(e.options, "EvalFile");
    if (optionTextEmpty(path.c_str())) {
        loadEmbeddedNet(e);
        return;
    }
    std::string why;
    if (netLoadFile(e.net, path.c_str(), &why) == NetError::None) {
        e.netName = path;
        outPrint(OUT_STDOUT | OUT_LOG, "info string EvalFile %s: network %d*2 loaded\n",
                 path.c_str(), e.net.hidden);
        return;
    }
    const bool embedded = loadEmbeddedNet(e);
    outPrint(OUT_STDOUT | OUT_LOG, "info string EvalFile %s: %s; %s\n", path.c_str(), why.c_str(),
             embedded ? "the embedded network evaluates" : "this build has no network of its own");
}

const Network* engineSearchNet(const EngineState& e) {
    if (!e.params.useNnue || e.params.limitStrength || e.net.hidden == 0) return nullptr;
    return &e.net;
}

void engineSetup(EngineState& e) {
    e.book = Book{};
    e.tt = TransTable{};
    e.pawns = PawnTable{};
    e.host = uciSearchHost();
    optionsInit(e.options);
    evalInit();
    engineOpenBook(e);
    engineResizePawnTable(e);
    engineResizeTable(e);
    loadEmbeddedNet(e);
    optionsRead(e.options, e.params);
    positionFromFen(e.pos, START_FEN);
    e.gameSeed = strengthNewGameSeed(getTime());
}

void engineRelease(EngineState& e) {
    poolResize(e.pool, 0);
    bookClose(e.book);
    transFree(e.tt);
    pawnTableFree(e.pawns);
    optionsFree(e.options);
}

bool handleCommand(EngineState& e, char* line) {
    if (keywordMatch(line, "ucinewgame")) {
        engineClearHash(e);
        e.gameSeed = strengthNewGameSeed(getTime());
    } else if (keywordMatch(line, "uci")) {
        uciCommand(e);
    } else if (keywordMatch(line, "debug")) {
    } else if (keywordMatch(line, "isready")) {
        outPrint(OUT_STDOUT | OUT_LOG, "readyok\n");
    } else if (keywordMatch(line, "position")) {
        positionCommand(e, line);
    } else if (keywordMatch(line, "go")) {
        return goCommand(e, line);
    } else if (keywordMatch(line, "setoption")) {
        setoptionCommand(e, line);
    } else if (keywordMatch(line, "testloop")) {
    } else if (keywordMatch(line, "stop")) {
    } else if (keywordMatch(line, "quit")) {
        return false;
    } else {
        outPrint(OUT_STDOUT | OUT_LOG, "info string Unknown UCI command.\n");
    }
    return true;
}
