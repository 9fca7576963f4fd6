#include "uci/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/output.h"
#include "uci/engine.h"

#define PARAM(field) offsetof(SearchParams, field)

namespace {
constexpr OptionKind SPIN = OptionKind::Spin;
constexpr OptionKind CHECK = OptionKind::Check;
constexpr OptionKind STRING = OptionKind::String;
constexpr OptionKind BUTTON = OptionKind::Button;
}  // namespace

// The order is the order of the uci listing and of the start-up log.
const OptionRow optionTable[OPTION_COUNT] = {
    {"Hash", SPIN, "32", 1, 4096, NO_PARAM, engineResizeTable},
    {"Pawn Hash", SPIN, "16", 1, 32, NO_PARAM, engineResizePawnTable},
    {"Ponder", CHECK, "false", 0, 0, NO_PARAM, nullptr},
    {"OwnBook", CHECK, "false", 0, 0, PARAM(useBook), nullptr},
    {"Book File", STRING, "corvanthbook.bin", 0, 0, NO_PARAM, engineOpenBook},
    {"Book Move Limit", SPIN, "128", 1, 256, PARAM(bookMoveLimit), nullptr},
    {"Display Book Moves", CHECK, "false", 0, 0, PARAM(showBookMoves), nullptr},
    {"Time Buffer", SPIN, "1000", 0, 10000, PARAM(timeBufferMs), nullptr},
    {"Transposition Table", CHECK, "true", 0, 0, PARAM(useTable), nullptr},
    {"Null Move Pruning", CHECK, "true", 0, 0, PARAM(nullMove), nullptr},
    {"Null Move Verification", CHECK, "true", 0, 0, PARAM(nullVerification), nullptr},
    {"Null Move Fail High", CHECK, "true", 0, 0, PARAM(nullOnlyAboveBeta), nullptr},
    {"Null Threat", CHECK, "true", 0, 0, PARAM(nullThreatDetection), nullptr},
    {"Zero Recapture Extension", CHECK, "false", 0, 0, PARAM(recaptureExtensionZeroWindow), nullptr},
    {"Internal Iterative Deepening", CHECK, "true", 0, 0, PARAM(iid), nullptr},
    {"Internal Iterative Deepening Solid", CHECK, "true", 0, 0, PARAM(iidResearchOnFailLow), nullptr},
    {"Internal Iterative Deepening Depth", SPIN, "5", 1, 15, PARAM(iidMinDepth), nullptr},
    {"Delta Pruning", CHECK, "true", 0, 0, PARAM(deltaPruning), nullptr},
    {"Delta Pruning Solid", CHECK, "true", 0, 0, PARAM(deltaZeroWindowOnly), nullptr},
    {"Delta Pruning Threshold", SPIN, "50", 0, 500, PARAM(deltaMargin), nullptr},
    {"Quiescence Check Depth", SPIN, "5", 1, 15, PARAM(quiescenceCheckPlies), nullptr},
    {"Selectivity", CHECK, "false", 0, 0, PARAM(razoring), nullptr},
    {"Selectivity Base", SPIN, "3", 1, 15, PARAM(razorMaxDepth), nullptr},
    {"Selectivity Threshold", SPIN, "125", 0, 500, PARAM(razorMargin), nullptr},
    {"Selectivity Cutoff", SPIN, "125", 0, 500, PARAM(razorCutoffMargin), nullptr},
    {"Zero Pruning", CHECK, "true", 0, 0, PARAM(futility), nullptr},
    {"Zero Pruning Base", SPIN, "9", 1, 15, PARAM(futilityMaxDepth), nullptr},
    {"Zero Pruning Threshold", SPIN, "100", 0, 500, PARAM(futilityMargin), nullptr},
    {"Zero Pruning Multiplier", SPIN, "50", 0, 500, PARAM(futilityMarginPerPly), nullptr},
    {"Speculation Aggressive", CHECK, "false", 0, 0, PARAM(lmrQuietsOnly), nullptr},
    {"Speculation PV", CHECK, "true", 0, 0, PARAM(pvLmr), nullptr},
    {"Speculation PV Level", SPIN, "12", 0, 30, PARAM(pvLmrMinMoveNumber), nullptr},
    {"Extended Speculation PV", CHECK, "false", 0, 0, PARAM(pvLmrDeep), nullptr},
    {"Extended Speculation PV Level", SPIN, "12", 0, 30, PARAM(pvLmrDeepMinMoveNumber), nullptr},
    {"Speculation", CHECK, "true", 0, 0, PARAM(lmr), nullptr},
    {"Speculation Base", SPIN, "3", 2, 15, PARAM(lmrMinDepth), nullptr},
    {"Speculation Level", SPIN, "4", 2, 30, PARAM(lmrMinMoveNumber), nullptr},
    {"Extended Speculation", CHECK, "true", 0, 0, PARAM(lmrDeep), nullptr},
    {"Extended Speculation Base", SPIN, "4", 3, 15, PARAM(lmrDeepMinDepth), nullptr},
    {"Extended Speculation Level", SPIN, "4", 2, 30, PARAM(lmrDeepMinMoveNumber), nullptr},
    {"Eval Grain Size", SPIN, "0", 0, 4, PARAM(eval.grainBits), nullptr},
    {"Fill Hash With PV", CHECK, "true", 0, 0, PARAM(storePvInTable), nullptr},
    {"King Attacks Aggression Level", SPIN, "4", 0, 20, PARAM(eval.kingAttackWeight), nullptr},
    {"UCI_ShowCurrLine", CHECK, "false", 0, 0, PARAM(showCurrentLine), nullptr},
    {"UCI_EngineAbout", STRING, "Corvanth by Darnquist", 0, 0, NO_PARAM, nullptr},
    {"Threads", SPIN, "1", 1, 256, NO_PARAM, engineSetThreads},
    {"MultiPV", SPIN, "1", 1, 256, PARAM(multiPv), nullptr},
    {"Clear Hash", BUTTON, "", 0, 0, NO_PARAM, engineClearHash},
    {"UCI_Chess960", CHECK, "false", 0, 0, NO_PARAM, engineSetChess960},
};

namespace {
int optionIndex(const char* name) {
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (strcmp(optionTable[i].name, name) == 0) return i;
    return -1;
}

const char* kindWord(OptionKind kind) {
    return kind == SPIN ? "spin" : kind == CHECK ? "check" : "string";
}
}  // namespace

const OptionRow* optionFind(const char* name) {
    int i = optionIndex(name);
    return i < 0 ? nullptr : &optionTable[i];
}

namespace {
void assign(OptionValues& values, int i, const char* value, bool log) {
    char* copy = strdup(value);
    if (!copy) {
        // Keep the old text so the option always has a usable value.
        outPrint(OUT_STDOUT | OUT_LOG, "info string myMalloc() error!\n");
    } else {
        free(values.text[i]);
        values.text[i] = copy;
        if (char* eol = strchr(copy, '\n')) *eol = '\0';
    }
    if (log)
        outPrint(OUT_LOG, "info string %s is set to value %s\n", optionTable[i].name,
                 values.text[i] ? values.text[i] : "");
}
}  // namespace

bool optionSet(OptionValues& values, const char* name, const char* value) {
    int i = optionIndex(name);
    if (i < 0) return false;
    assign(values, i, value, true);
    return true;
}

const char* optionGet(const OptionValues& values, const char* name) {
    int i = optionIndex(name);
    if (i < 0) {
        outPrint(OUT_STDOUT | OUT_LOG, "info string optionGet(): unknown option \"%s\"\n", name);
        return "";
    }
    return values.text[i] ? values.text[i] : "";
}

void optionsInit(OptionValues& values) {
    for (int i = 0; i < OPTION_COUNT; ++i)
        assign(values, i, optionTable[i].defaultText, i < BASE_OPTION_COUNT);
}

void optionsFree(OptionValues& values) {
    for (char*& text : values.text) {
        free(text);
        text = nullptr;
    }
}

int64_t optionNumber(const char* text) {
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t v = 0;
    // Saturate instead of overflowing on absurd inputs.
    while (isdigit(static_cast<unsigned char>(*text))) {
        if (v < 100000000000000000LL) v = v * 10 + (*text - '0');
        ++text;
    }
    return negative ? -v : v;
}

bool optionFlag(const char* text) { return text[0] == 't'; }

void optionsRead(const OptionValues& values, SearchParams& params) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const OptionRow& row = optionTable[i];
        if (row.param == NO_PARAM) continue;
        const char* text = values.text[i] ? values.text[i] : "";
        int32_t v = row.kind == CHECK ? int32_t(optionFlag(text)) : int32_t(optionNumber(text));
        *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&params) + row.param) = v;
    }
}

void optionsList(const OptionValues& values) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const OptionRow& row = optionTable[i];
        const char* v = values.text[i] ? values.text[i] : "";
        if (row.kind == SPIN)
            outPrint(OUT_STDOUT | OUT_LOG, "option name %s type spin default %s min %d max %d\n",
                     row.name, v, row.min, row.max);
        else if (row.kind == BUTTON)
            outPrint(OUT_STDOUT | OUT_LOG, "option name %s type button\n", row.name);
        else
            outPrint(OUT_STDOUT | OUT_LOG, "option name %s type %s default %s\n", row.name,
                     kindWord(row.kind), v);
    }
}
