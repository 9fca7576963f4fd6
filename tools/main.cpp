/*
 * Runs the tool named by the first argument: main looks it up in TOOLS and passes on the remaining
 * arguments, and what the tool returns becomes the exit status. The other functions are shared by
 * the tools: toolsEngine builds an engine, toolsSearch prepares its search, and the rest read
 * flags, numbers, options, positions and moves. Those readers report a failure on stderr
 * themselves, through usageError or inputError, and return false, so the caller only has to return
 * EXIT_USAGE or EXIT_BAD_INPUT to match.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/movetext.h"
#include "board/validate.h"
#include "movegen/san.h"
#include "platform/output.h"
#include "platform/text.h"
#include "uci/engine.h"
#include "tools.h"

namespace {
// One command. The usage string holds the arguments and the description but not the name, because
// printUsage and usageError put the name in front. run gets the arguments after the command, so
// its argv[0] is the first of them and argc may be 0.
struct Tool {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

// The list the usage text shows, in this order.
constexpr Tool TOOLS[] = {
    {"perft", "FEN DEPTH [--chess960]  leaf count of the legal move tree", runPerft},
    {"divide", "FEN DEPTH [--chess960]  leaf count per root move", runDivide},
    {"key", "FEN [--chess960]  position key and pawn key", runKey},
    {"fen", "FEN [MOVE ...] [--chess960]  the full FEN after the moves, with both counters",
     runFen},
    {"see", "FEN MOVE [--chess960]  static exchange value of a legal move", runSee},
    {"eval",
     "FEN [--terms] [--weights] [--chess960] [--nnue | --net FILE]  static evaluation for the side "
     "to move (--nnue: the embedded network's, --net: that file's)",
     runEval},
    {"evalbench", "[PASSES]  evaluations per second, pawn table warm", runEvalBench},
    {"bench", "[DEPTH] [NAME=VALUE ...]  search the built-in positions to DEPTH, print node total",
     runBench},
    {"epd",
     "FILE [--movetime MS] [--depth D] [--chess960]  run a bm/am test suite (SAN or coordinates)",
     runEpd},
    {"probe",
     "FEN [DIR]  Syzygy outcome (WDL, DTZ) of the position and of each legal move; tables in DIR "
     "(default: the current folder)",
     runProbe},
    {"datagen",
     "--out FILE [--threads T] [--games N | --positions N] [--nodes N] [--max-nodes N] [--seed S] "
     "[--hash MB] [--random-plies N] [--opening-limit CP] [--chess960] [NAME=VALUE ...]  self-play "
     "training records appended to FILE",
     runDatagen},
    {"datainfo",
     "FILE ... [--fens N]  counts, results, scores and the first N positions of record files",
     runDatainfo},
    {"annotate",
     "[FILE.pgn|-] [--depth D | --nodes N | --movetime MS] [--threads T] [--jobs J] [--multipv K] "
     "[--start-ply P] [--shard I/N] [-o OUT.pgn] [NAME=VALUE ...]  each main-line move evaluated, "
     "inaccuracies, mistakes and blunders marked with the better line (default --nodes 1000000)",
     runAnnotate},
};

void printUsage(FILE* out) {
    fprintf(out, "usage: corvanth-tools COMMAND [ARGS]\n\ncommands:\n");
    for (const Tool& t : TOOLS) fprintf(out, "  %-8s %s\n", t.name, t.usage);
    fprintf(out,
            "\nFEN arguments are one quoted argument or startpos; moves are SAN or coordinates.\n"
            "Exit status: 0 done, 1 bad input (FEN, move, file), 2 bad command line.\n");
}

// A comparison is only worth its time with a value the engine reads as meant: a whole number
// for a spin option, true or false for a check; a button takes no value.
bool valueFits(const OptionRow& row, const char* value) {
    switch (row.kind) {
    case OptionKind::Spin: {
        // Steps over one sign at most. A sign alone or an empty value then leaves nothing and is
        // refused, while "-12" and "+3" pass. Whether the number lies in the option's range is not
        // checked here.
        const char* p = value + (*value == '-' || *value == '+');
        if (!*p) return false;
        for (; *p; ++p)
            if (*p < '0' || *p > '9') return false;
        return true;
    }
    case OptionKind::Check: return strcmp(value, "true") == 0 || strcmp(value, "false") == 0;
    case OptionKind::String: return true;
    case OptionKind::Button: return false;
    }
    return false;
}

// Completes the message "NAME takes ..." and has to agree with what valueFits accepts for the same
// kind.
const char* valueKind(const OptionRow& row) {
    switch (row.kind) {
    case OptionKind::Spin: return "a whole number";
    case OptionKind::Check: return "true or false";
    case OptionKind::Button: return "no value (it is a button)";
    default: return "any text";
    }
}

// The names must match exactly, case included; an unknown name gives a null pointer, which both
// callers test.
const Tool* findTool(const char* name) {
    for (const Tool& t : TOOLS)
        if (strcmp(name, t.name) == 0) return &t;
    return nullptr;
}
}  // namespace

// The caller owns the engine through the returned handle and must keep it for as long as it uses
// references into it, such as the one toolsSearch returns.
ToolsEngine toolsEngine() {
    ToolsEngine engine(new EngineState);
    engineSetup(*engine);
    return engine;
}

// Starts the engine's own search context on pos with its tables, book and parameters, then adds
// the tablebases and the network, which searchStart is not given. The result refers to
// engine.search, so a second call prepares the same context again and replaces the earlier search.
SearchContext& toolsSearch(EngineState& engine, const Position& pos) {
    searchStart(engine.search, pos, engine.tt, engine.pawns, &engine.book, engine.params,
                SearchHost{}, getTime());
    engine.search.tb = &engine.tb;
    engine.search.net = engineSearchNet(engine);
    return engine.search;
}

// For mistakes in the command line: prints the message, then the tool's usage if the name is in
// TOOLS. It returns the status, so a tool can end with return usageError(...).
int usageError(const char* tool, const std::string& message) {
    fprintf(stderr, "corvanth-tools %s: %s\n", tool, message.c_str());
    const Tool* t = findTool(tool);
    if (t) fprintf(stderr, "usage: corvanth-tools %s %s\n", t->name, t->usage);
    return EXIT_USAGE;
}

// For input that was named correctly but is bad itself, such as a file, FEN or move. The usage
// would not help there, so it is left out.
int inputError(const char* tool, const std::string& message) {
    fprintf(stderr, "corvanth-tools %s: %s\n", tool, message.c_str());
    return EXIT_BAD_INPUT;
}

// Both ends of the range are allowed. On failure value keeps what it had, so a default set by the
// caller survives.
bool readNumber(const char* tool, const char* what, const char* text, long min, long max,
                long& value) {
    const char* end = nullptr;
    int64_t v = readDecimal(text, &end);
    // Something must have been read, nothing may follow it, and the text must begin with a digit
    // or '-', which refuses "+5" and " 5". The range is tested on the 64-bit number, so the cast
    // to long further down cannot lose anything.
    bool ok = end != text && *end == '\0' && v >= min && v <= max &&
              (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
    if (!ok) {
        usageError(tool, std::string(what) + " takes a whole number from " + std::to_string(min) +
                             " to " + std::to_string(max) + ", not '" + text + "'");
        return false;
    }
    value = long(v);
    return true;
}

// For tools without flags of their own: anything that starts with "--" is an error instead of
// being taken for a positional argument.
bool noOtherFlags(const char* tool, int argc, char** argv) {
    for (int k = 0; k < argc; ++k) {
        if (strncmp(argv[k], "--", 2) == 0) {
            usageError(tool, std::string("unknown flag ") + argv[k]);
            return false;
        }
    }
    return true;
}

// Moves the caller's k on to the value, so the caller's loop does not meet the value again as an
// argument. When the flag comes last, k and value stay unchanged.
bool flagValue(const char* tool, int argc, char** argv, int& k, const char*& value) {
    if (k + 1 >= argc) {
        usageError(tool, std::string(argv[k]) + " needs a value");
        return false;
    }
    value = argv[++k];
    return true;
}

bool setOptionArgument(const char* tool, EngineState& e, const char* argument) {
    char assignment[256];
    // Works on a copy because the '=' is overwritten with a terminator, which leaves name and
    // value as two strings in one buffer. The first '=' splits, so a value may contain more of
    // them.
    snprintf(assignment, sizeof(assignment), "%s", argument);
    char* equals = strchr(assignment, '=');
    if (!equals) {
        usageError(tool, std::string("expected NAME=VALUE, not '") + argument + "'");
        return false;
    }
    *equals = '\0';
    const OptionRow* row = optionFind(assignment);
    if (!row) {
        usageError(tool, std::string("unknown option ") + assignment);
        return false;
    }
    // Checked before optionSet, so a value of the wrong form is reported and the option stays as
    // it was.
    if (!valueFits(*row, equals + 1)) {
        usageError(tool, std::string(assignment) + " takes " + valueKind(*row) + ", not '" +
                             (equals + 1) + "'");
        return false;
    }
    optionSet(e.options, assignment, equals + 1);
    return true;
}

// Accepts the word startpos for the initial position. The message ends with the text as the user
// typed it.
bool setUpFen(const char* tool, Position& pos, const char* fen, int* moveNumber, bool chess960) {
    std::string problem = positionFromFenStrict(pos, strcmp(fen, "startpos") == 0 ? START_FEN : fen,
                                                moveNumber, chess960);
    if (problem.empty()) return true;
    inputError(tool, "bad FEN: " + problem + ": " + fen);
    return false;
}

// Writes move only when the text names exactly one legal move of the list; otherwise it reports
// why and leaves move alone.
bool readMove(const char* tool, const MoveList& legal, const char* text, Move& move) {
    SanResult r = moveFromText(legal, text);
    switch (r.status) {
    case SanStatus::Ok: move = r.move; return true;
    case SanStatus::Unreadable:
        inputError(tool,
                   std::string("cannot read the move '") + text + "': expected " + MOVE_NOTATIONS);
        break;
    case SanStatus::Illegal: inputError(tool, std::string("no legal move here is ") + text); break;
    // An ambiguous text comes back with two candidates, and both are shown in coordinates so the
    // user can pick one.
    case SanStatus::Ambiguous: {
        std::string first = moveToString(r.move);
        inputError(tool, std::string(text) + " is ambiguous here: " + first + " or " +
                             moveToString(r.other));
        break;
    }
    }
    return false;
}

int main(int argc, char** argv) {
    // Help that was asked for goes to stdout with status 0; a call without a command gets the same
    // text on stderr and counts as a usage error.
    if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? EXIT_USAGE : EXIT_DONE;
    }
    const Tool* t = findTool(argv[1]);
    if (t) return t->run(argc - 2, argv + 2);
    fprintf(stderr, "corvanth-tools: unknown command: %s\n", argv[1]);
    printUsage(stderr);
    return EXIT_USAGE;
}
