// Engine options: one table row per option, from which the uci listing, the conversion into
// search settings and the side effects of setoption all come. Values live as text.
#pragma once

#include <cstdint>
#include <iterator>

#include "eval/pawntable.h"
#include "hash/trans.h"
#include "platform/thread.h"
#include "search/params.h"
#include "search/strength.h"

struct EngineState;

enum class OptionKind { Spin, Check, String, Button };

// How a row's value reaches the search settings: a check option as 1 or 0, a spin option as its
// number, whatever its advertised bounds.
using OptionSetter = void (*)(SearchParams& params, int32_t value);
template <auto Field>
void setParam(SearchParams& params, int32_t value) {
    params.*Field = value;
}
template <auto Field>
void setEvalParam(SearchParams& params, int32_t value) {
    params.eval.*Field = value;
}

// What setoption does at once for some options (uci/engine.cpp).
void engineResizeTable(EngineState& e);      // "Hash"
void engineResizePawnTable(EngineState& e);  // "Pawn Hash"
void engineOpenBook(EngineState& e);         // "Book File"
void engineSetThreads(EngineState& e);       // "Threads": helper threads between searches
void engineClearHash(EngineState& e);        // "Clear Hash" and ucinewgame: every table emptied
void engineSetChess960(EngineState& e);      // "UCI_Chess960": castling rules from now on
void engineLoadTablebases(EngineState& e);   // "SyzygyPath": the tables loaded, their count said
void engineSetLogs(EngineState& e);          // "Log Files": the three files closed or reopened
void engineLoadNetwork(EngineState& e);      // "EvalFile": that network, or the embedded one

struct OptionRow {
    const char* name;  // matched exactly, letter case counting
    OptionKind kind;
    const char* defaultText;
    int32_t min, max;                  // advertised bounds of a spin option, not enforced
    OptionSetter set;                  // the search setting it converts to, or null
    void (*onChange)(EngineState& e);  // acted on at once by setoption, or null
    const char* sameAs = nullptr;      // another name of the same setting: one text for both
};

// The order is the order of the uci listing and of the start-up log. A new option is one more
// row at the end.
inline constexpr OptionKind SPIN = OptionKind::Spin, CHECK = OptionKind::Check,
                            STRING = OptionKind::String, BUTTON = OptionKind::Button;
inline constexpr OptionRow optionTable[] = {
    {"Hash", SPIN, "32", TRANS_MIN_MB, TRANS_MAX_MB, nullptr, engineResizeTable},
    {"Pawn Hash", SPIN, "16", PAWN_MIN_BITS, PAWN_MAX_BITS, nullptr, engineResizePawnTable},
    {"Ponder", CHECK, "false", 0, 0, nullptr, nullptr},
    {"OwnBook", CHECK, "false", 0, 0, setParam<&SearchParams::useBook>, nullptr},
    {"Book File", STRING, "corvanthbook.bin", 0, 0, nullptr, engineOpenBook},
    {"Book Move Limit", SPIN, "128", 1, 256, setParam<&SearchParams::bookMoveLimit>, nullptr},
    {"Display Book Moves", CHECK, "false", 0, 0, setParam<&SearchParams::showBookMoves>, nullptr},
    {"Time Buffer", SPIN, "1000", 0, 10000, setParam<&SearchParams::timeBufferMs>, nullptr,
     "Move Overhead"},
    {"Transposition Table", CHECK, "true", 0, 0, setParam<&SearchParams::useTable>, nullptr},
    {"Null Move Pruning", CHECK, "true", 0, 0, setParam<&SearchParams::nullMove>, nullptr},
    {"Null Move Verification", CHECK, "true", 0, 0, setParam<&SearchParams::nullVerification>,
     nullptr},
    {"Null Move Fail High", CHECK, "true", 0, 0, setParam<&SearchParams::nullOnlyAboveBeta>,
     nullptr},
    {"Null Threat", CHECK, "true", 0, 0, setParam<&SearchParams::nullThreatDetection>, nullptr},
    {"Zero Recapture Extension", CHECK, "false", 0, 0,
     setParam<&SearchParams::recaptureExtensionZeroWindow>, nullptr},
    {"Internal Iterative Deepening", CHECK, "true", 0, 0, setParam<&SearchParams::iid>, nullptr},
    {"Internal Iterative Deepening Solid", CHECK, "true", 0, 0,
     setParam<&SearchParams::iidResearchOnFailLow>, nullptr},
    {"Internal Iterative Deepening Depth", SPIN, "5", 1, 15, setParam<&SearchParams::iidMinDepth>,
     nullptr},
    {"Delta Pruning", CHECK, "true", 0, 0, setParam<&SearchParams::deltaPruning>, nullptr},
    {"Delta Pruning Solid", CHECK, "true", 0, 0, setParam<&SearchParams::deltaZeroWindowOnly>,
     nullptr},
    {"Delta Pruning Threshold", SPIN, "50", 0, 500, setParam<&SearchParams::deltaMargin>, nullptr},
    {"Quiescence Check Depth", SPIN, "5", 1, 15, setParam<&SearchParams::quiescenceCheckPlies>,
     nullptr},
    {"Selectivity", CHECK, "false", 0, 0, setParam<&SearchParams::razoring>, nullptr},
    {"Selectivity Base", SPIN, "3", 1, 15, setParam<&SearchParams::razorMaxDepth>, nullptr},
    {"Selectivity Threshold", SPIN, "125", 0, 500, setParam<&SearchParams::razorMargin>, nullptr},
    {"Selectivity Cutoff", SPIN, "125", 0, 500, setParam<&SearchParams::razorCutoffMargin>,
     nullptr},
    {"Zero Pruning", CHECK, "true", 0, 0, setParam<&SearchParams::futility>, nullptr},
    {"Zero Pruning Base", SPIN, "9", 1, 15, setParam<&SearchParams::futilityMaxDepth>, nullptr},
    {"Zero Pruning Threshold", SPIN, "100", 0, 500, setParam<&SearchParams::futilityMargin>,
     nullptr},
    {"Zero Pruning Multiplier", SPIN, "50", 0, 500, setParam<&SearchParams::futilityMarginPerPly>,
     nullptr},
    {"Speculation Aggressive", CHECK, "false", 0, 0, setParam<&SearchParams::lmrQuietsOnly>,
     nullptr},
    {"Speculation PV", CHECK, "true", 0, 0, setParam<&SearchParams::pvLmr>, nullptr},
    {"Speculation PV Level", SPIN, "12", 0, 30, setParam<&SearchParams::pvLmrMinMoveNumber>,
     nullptr},
    {"Extended Speculation PV", CHECK, "false", 0, 0, setParam<&SearchParams::pvLmrDeep>, nullptr},
    {"Extended Speculation PV Level", SPIN, "12", 0, 30,
     setParam<&SearchParams::pvLmrDeepMinMoveNumber>, nullptr},
    {"Speculation", CHECK, "true", 0, 0, setParam<&SearchParams::lmr>, nullptr},
    {"Speculation Base", SPIN, "3", 2, 15, setParam<&SearchParams::lmrMinDepth>, nullptr},
    {"Speculation Level", SPIN, "4", 2, 30, setParam<&SearchParams::lmrMinMoveNumber>, nullptr},
    {"Extended Speculation", CHECK, "true", 0, 0, setParam<&SearchParams::lmrDeep>, nullptr},
    {"Extended Speculation Base", SPIN, "4", 3, 15, setParam<&SearchParams::lmrDeepMinDepth>,
     nullptr},
    {"Extended Speculation Level", SPIN, "4", 2, 30, setParam<&SearchParams::lmrDeepMinMoveNumber>,
     nullptr},
    {"Eval Grain Size", SPIN, "0", 0, 4, setEvalParam<&EvalParams::grainBits>, nullptr},
    {"Fill Hash With PV", CHECK, "true", 0, 0, setParam<&SearchParams::storePvInTable>, nullptr},
    {"King Attacks Aggression Level", SPIN, "4", 0, 20, setEvalParam<&EvalParams::kingAttackWeight>,
     nullptr},
    {"UCI_ShowCurrLine", CHECK, "false", 0, 0, setParam<&SearchParams::showCurrentLine>, nullptr},
    {"UCI_EngineAbout", STRING, "Corvanth by Darnquist", 0, 0, nullptr, nullptr},
    {"Threads", SPIN, "1", 1, MAX_THREADS, nullptr, engineSetThreads},
    {"MultiPV", SPIN, "1", 1, 256, setParam<&SearchParams::multiPv>, nullptr},
    {"Clear Hash", BUTTON, "", 0, 0, nullptr, engineClearHash},
    {"UCI_Chess960", CHECK, "false", 0, 0, nullptr, engineSetChess960},
    {"SyzygyPath", STRING, "<empty>", 0, 0, nullptr, engineLoadTablebases},
    {"SyzygyProbeDepth", SPIN, "1", 1, 100, setParam<&SearchParams::tbProbeDepth>, nullptr},
    {"Syzygy50MoveRule", CHECK, "true", 0, 0, setParam<&SearchParams::tbRule50>, nullptr},
    {"SyzygyProbeLimit", SPIN, "7", 0, 7, setParam<&SearchParams::tbProbeLimit>, nullptr},
    {"UCI_LimitStrength", CHECK, "false", 0, 0, setParam<&SearchParams::limitStrength>, nullptr},
    {"UCI_Elo", SPIN, "1500", STRENGTH_MIN_ELO, STRENGTH_MAX_ELO, setParam<&SearchParams::elo>,
     nullptr},
    {"Strength Seed", SPIN, "0", 0, 2147483647, setParam<&SearchParams::strengthSeed>, nullptr},
    // The name GUIs give the time kept back from the clock.
    {"Move Overhead", SPIN, "1000", 0, 10000, nullptr, nullptr, "Time Buffer"},
    {"Log Files", CHECK, "true", 0, 0, nullptr, engineSetLogs},
    {"Use NNUE", CHECK, "false", 0, 0, setParam<&SearchParams::useNnue>, nullptr},
    {"EvalFile", STRING, "<empty>", 0, 0, nullptr, engineLoadNetwork},
    {"UCI_AnalyseMode", CHECK, "false", 0, 0, setParam<&SearchParams::analyseMode>, nullptr},
    {"Early Lines", CHECK, "false", 0, 0, setParam<&SearchParams::earlyLines>, nullptr},
    {"UCI_ShowWDL", CHECK, "false", 0, 0, setParam<&SearchParams::showWdl>, nullptr},
};
inline constexpr int OPTION_COUNT = int(std::size(optionTable));
// The first BASE_OPTION_COUNT rows are the engine's original options; rows added after them
// are listed after them and take their defaults silently, so the start-up log keeps its shape.
inline constexpr int BASE_OPTION_COUNT = 45;
static_assert(OPTION_COUNT >= BASE_OPTION_COUNT);

// The value texts, one owned copy per option, in table order.
struct OptionValues {
    char* text[OPTION_COUNT] = {};
};

// An option the code names, by its row: a name that no row of that kind has does not compile.
int noSuchOption();  // never defined: reached only while compiling an unknown name
consteval int optionRowOf(const char* name, OptionKind kind) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const char* a = optionTable[i].name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b && optionTable[i].kind == kind) return i;
    }
    return noSuchOption();
}
template <OptionKind Kind>
struct NamedOption {
    int row;
    consteval NamedOption(const char* name) : row(optionRowOf(name, Kind)) {}
};
// The value of an option the code names, as its kind reads: a spin's number (as given,
// whatever the bounds), a check's flag, a string's text.
int64_t optionSpin(const OptionValues& values, NamedOption<OptionKind::Spin> option);
bool optionCheck(const OptionValues& values, NamedOption<OptionKind::Check> option);
const char* optionText(const OptionValues& values, NamedOption<OptionKind::String> option);
// An empty text, or the GUIs' "<empty>": no file or folder given.
bool optionTextEmpty(const char* text);

const OptionRow* optionFind(const char* name);
// Assigns a value text; returns false when no option has that name (no message).
bool optionSet(OptionValues& values, const char* name, const char* value);
void optionsInit(OptionValues& values);
void optionsFree(OptionValues& values);
// Converts every option that feeds a search setting.
void optionsRead(const OptionValues& values, SearchParams& params);
// The "option name ..." lines of the uci answer.
void optionsList(const OptionValues& values);
// True exactly when the text begins with a lower-case 't'.
bool optionFlag(const char* text);
