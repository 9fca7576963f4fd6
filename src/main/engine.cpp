/*
 * Runs the engine as a UCI program, from start-up to process exit. engineInit prepares the streams
 * and the log, then engineSetup builds the tables, opens the book and sets the start position,
 * which has to be done before commands are handled. After that commandLoop reads a line, strips
 * its CR, logs it and hands it to handleCommand, which picks the handler by keyword. The handlers
 * share one EngineState, so the position left by one command is what the next one finds. End of
 * input, quit and a failed table allocation leave through engineQuit.
 */
#include "main/engine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/movetext.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "uci/go.h"
#include "platform/output.h"

EngineState engine;

const char* const VERSION_TEXT = "20090922";

namespace {
constexpr int LINE_SIZE = 4096;
constexpr int TOKEN_SIZE = 16;

// Keys kept when a game outgrows the key history: repetition looks back at most `fifty`
// plies, and a search adds at most 128 more.
constexpr int KEEP_KEYS = 512;

// Stops at the terminator, so it may be called at the end of the text. The cast matters because
// isspace is undefined for a negative char.
const char* skipSpace(const char* p) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Drops the oldest keys so a game of any length stays playable and searchable.
void trimKeyHistory(Position& pos) {
    if (pos.historyCount < KEY_HISTORY_SIZE - 1 - 2 * MAX_PLY) return;
    int drop = pos.historyCount - (KEEP_KEYS - 1);
    // The key at index historyCount is kept too, hence KEEP_KEYS - 1 above: with a count of N,
    // entries N-511 to N move to 0 to 511 and the count becomes 511. The two ranges may overlap,
    // so memcpy would not do.
    memmove(pos.keyHistory, pos.keyHistory + drop, sizeof(uint64_t) * KEEP_KEYS);
    pos.historyCount -= drop;
}

void positionCommand(EngineState& e, const char* line) {
    // Skips "position" and the character after it; a shorter line leaves p on the terminator, and
    // nothing is changed.
    const char* p = strlen(line) >= 9 ? line + 9 : line + strlen(line);
    p = skipSpace(p);
    if (keywordMatch(p, "startpos")) {
        p = skipSpace(p + 8);
        positionFromFen(e.pos, START_FEN);
    } else if (keywordMatch(p, "fen")) {
        p = skipSpace(p + 3);
        // The moves belong to the refused FEN: playing them on the old position would be wrong.
        FenResult fen = positionFromFen(e.pos, p);
        if (fen.error == FenError::BadSide) {
            // At the end of the text there is no character to show.
            if (fen.found)
                outPrint(OUT_STDOUT | OUT_LOG, "info string FEN Error: %c\n", fen.found);
            else
                outPrint(OUT_STDOUT | OUT_LOG, "info string FEN Error: \n");
        }
        if (fenPlacementError(fen)) outPrint(OUT_STDOUT | OUT_LOG, "info string FEN Error 1!\n");
        // Refusal hangs on fenOk alone, not on which of the messages above were printed.
        if (!fenOk(fen)) return;
        while (*p && !keywordMatch(p, "moves")) ++p;
    }
    p = skipSpace(p);
    // With neither startpos nor fen, the text is tested here directly, so "position moves e2e4"
    // plays on from the current position.
    if (!keywordMatch(p, "moves")) return;
    p = skipSpace(p + 5);
    MoveList list;
    while (*p) {
        char token[TOKEN_SIZE];
        int n = 0;
        while (p[n] && !isspace(static_cast<unsigned char>(p[n]))) ++n;
        // Leaves room for the terminator: a 20-character token is reported by its first 15
        // characters and never looked up.
        int copied = n < TOKEN_SIZE - 1 ? n : TOKEN_SIZE - 1;
        memcpy(token, p, copied);
        token[copied] = '\0';
        // Generated afresh for each token, since the previous move changed the position. An
        // illegal token ends the command, but the moves before it stay played.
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
    if (!name || !value || name >= value) return;
    name += 5;
    value += 6;
    if (value - 7 < name) return;  // "name value x": no room for a name
    // value now points past "value ", so value[-7] is the character before that word. In "name
    // Hash value 64" it is the space after Hash; ending the string there leaves "Hash" as the
    // name, and the character is put back below.
    char saved = value[-7];
    value[-7] = '\0';
    int known = optionSet(name, value);
    if (known) {
        if (strcmp(name, "Hash") == 0) {
            int64_t mb = optionNumber(optionGet("Hash"));
            // Below 4 the current table stays as it is.
            if (mb >= 4) engineAllocTrans(e, uint64_t(mb));
        } else if (strcmp(name, "Pawn Hash") == 0) {
            engineAllocPawns(e, uint64_t(optionNumber(optionGet("Pawn Hash"))));
        } else if (strcmp(name, "Book File") == 0) {
            bookOpen(e.book);
        }
    }
    value[-7] = saved;
}

void uciCommand() {
    outPrint(OUT_STDOUT | OUT_LOG, "id name Corvanth %s\n", VERSION_TEXT);
    outPrint(OUT_STDOUT | OUT_LOG, "id author Darnquist\n");
    for (const OptionRecord& o : optionTable) {
        if (!o.visible) continue;
        // A null must not reach %s.
        const char* v = o.value ? o.value : "";
        if (o.bounds[0])
            outPrint(OUT_STDOUT | OUT_LOG, "option name %s type %s default %s %s\n", o.name, o.type,
                     v, o.bounds);
        else
            outPrint(OUT_STDOUT | OUT_LOG, "option name %s type %s default %s\n", o.name, o.type, v);
    }
    outPrint(OUT_STDOUT | OUT_LOG, "uciok\n");
}

// Takes just a position, as the hook needs, so the pawn table and options come from the globals.
int evalForDisplay(const Position& pos) { return evaluate(pos, engine.pawns, engineOptions); }
}  // namespace

// Windows GUIs end lines with CR-LF; the CR must never reach a token or an option value.
void stripCarriageReturn(char* line) {
    size_t n = strlen(line);
    // The length tests come first because n - 2 would wrap around for a shorter line.
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
        line[n - 2] = '\n';
        line[n - 1] = '\0';
    } else if (n >= 1 && line[n - 1] == '\r') {
        line[n - 1] = '\0';
    }
}

// A prefix test: what follows the keyword is not looked at, so "ucinewgame" also matches "uci".
bool keywordMatch(const char* text, const char* keyword) {
    return strncasecmp(text, keyword, strlen(keyword)) == 0;
}

void engineAllocTrans(EngineState& e, uint64_t megabytes) {
    if (!transAlloc(e.tt, megabytes)) {
        outPrint(OUT_STDOUT | OUT_LOG, "info string Not enough memory to allocate transposition table.\n");
        engineQuit(e);
    }
}

void engineAllocPawns(EngineState& e, uint64_t n) {
    if (!pawnTableAllocate(e.pawns, n)) {
        outPrint(OUT_STDOUT | OUT_LOG, "info string Not enough memory to allocate pawn table.\n");
        engineQuit(e);
    }
}

void engineInit(EngineState& e) {
    // Unbuffered output lets a GUI reading through a pipe see a reply at once; setvbuf has to
    // precede other use of the stream.
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    logsOpen();
    outPrint(OUT_STDOUT | OUT_LOG, "Corvanth %s by Darnquist\n", VERSION_TEXT);
    outPrint(OUT_STDOUT | OUT_LOG, "Use Universal Chess Interface commands\n");
    outPrint(OUT_STDOUT | OUT_LOG, "Beta testers: Halvard Ostrem, Mireille Tchakounte, Joaquin Arbeloa\n\n");
    engineSetup(e);
}

void engineSetup(EngineState& e) {
    e.book = Book{};
    e.tt = TransTable{};
    e.pawns = PawnTable{};
    e.options = &engineOptions;
    // Must precede the optionGet calls below, which supply the table sizes.
    optionsInit();
    initTables();
    initPlacementTable();
    initPickerStages();
    initMaterialTables();
    boardEvalHook = evalForDisplay;
    bookOpen(e.book);
    engineAllocPawns(e, uint64_t(optionNumber(optionGet("Pawn Hash"))));
    engineAllocTrans(e, uint64_t(optionNumber(optionGet("Hash"))));
    optionsRead(engineOptions);
    positionFromFen(e.pos, START_FEN);
}

void handleCommand(EngineState& e, char* line) {
    // Tested before "uci", which would otherwise take this command as well.
    if (keywordMatch(line, "ucinewgame")) {
        transClear(e.tt);
        pawnTableClear(e.pawns);
    } else if (keywordMatch(line, "uci")) {
        uciCommand();
    } else if (keywordMatch(line, "debug")) {
    } else if (keywordMatch(line, "isready")) {
        outPrint(OUT_STDOUT | OUT_LOG, "readyok\n");
    } else if (keywordMatch(line, "position")) {
        positionCommand(e, line);
    } else if (keywordMatch(line, "go")) {
        goCommand(e, line);
    } else if (keywordMatch(line, "setoption")) {
        setoptionCommand(e, line);
    } else if (keywordMatch(line, "testloop")) {
    } else if (keywordMatch(line, "stop")) {
    } else if (keywordMatch(line, "quit")) {
        engineQuit(e);
    } else {
        // Blank lines and commands with leading spaces end here too. The empty branches above keep
        // debug, testloop and stop from being reported as unknown.
        outPrint(OUT_STDOUT | OUT_LOG, "info string Unknown UCI command.\n");
    }
}

void commandLoop(EngineState& e) {
    static char line[LINE_SIZE];
    for (;;) {
        // fgets gives null at end of input or on a read error; acting as if quit had been typed
        // ends the process by the usual route.
        if (!fgets(line, LINE_SIZE, stdin)) strcpy(line, "quit\n");
        stripCarriageReturn(line);
        outPrint(OUT_LOG, "%s\n", line);
        handleCommand(e, line);
    }
}

void engineQuit(EngineState& e) {
    // Written before logsClose, while the log is still open.
    outPrint(OUT_LOG, "info string Corvanth is quitting.\n");
    logsClose();
    bookClose(e.book);
    transFree(e.tt);
    pawnTableFree(e.pawns);
    optionsFree();
    exit(0);
}
