#include "uci/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/output.h"

OptionRecord optionTable[OPTION_COUNT] = {
    {1, "Hash", "32", "spin", "min 1 max 4096", nullptr},
    {1, "Pawn Hash", "16", "spin", "min 1 max 32", nullptr},
    {1, "Ponder", "false", "check", "", nullptr},
    {1, "OwnBook", "false", "check", "", nullptr},
    {1, "Book File", "corvanthbook.bin", "string", "", nullptr},
    {1, "Book Move Limit", "128", "spin", "min 1 max 256", nullptr},
    {1, "Display Book Moves", "false", "check", "", nullptr},
    {1, "Time Buffer", "1000", "spin", "min 0 max 10000", nullptr},
    {1, "Transposition Table", "true", "check", "", nullptr},
    {1, "Null Move Pruning", "true", "check", "", nullptr},
    {1, "Null Move Verification", "true", "check", "", nullptr},
    {1, "Null Move Fail High", "true", "check", "", nullptr},
    {1, "Null Threat", "true", "check", "", nullptr},
    {1, "Zero Recapture Extension", "false", "check", "", nullptr},
    {1, "Internal Iterative Deepening", "true", "check", "", nullptr},
    {1, "Internal Iterative Deepening Solid", "true", "check", "", nullptr},
    {1, "Internal Iterative Deepening Depth", "5", "spin", "min 1 max 15", nullptr},
    {1, "Delta Pruning", "true", "check", "", nullptr},
    {1, "Delta Pruning Solid", "true", "check", "", nullptr},
    {1, "Delta Pruning Threshold", "50", "spin", "min 0 max 500", nullptr},
    {1, "Quiescence Check Depth", "5", "spin", "min 1 max 15", nullptr},
    {1, "Selectivity", "false", "check", "", nullptr},
    {1, "Selectivity Base", "3", "spin", "min 1 max 15", nullptr},
    {1, "Selectivity Threshold", "125", "spin", "min 0 max 500", nullptr},
    {1, "Selectivity Cutoff", "125", "spin", "min 0 max 500", nullptr},
    {1, "Zero Pruning", "true", "check", "", nullptr},
    {1, "Zero Pruning Base", "9", "spin", "min 1 max 15", nullptr},
    {1, "Zero Pruning Threshold", "100", "spin", "min 0 max 500", nullptr},
    {1, "Zero Pruning Multiplier", "50", "spin", "min 0 max 500", nullptr},
    {1, "Speculation Aggressive", "false", "check", "", nullptr},
    {1, "Speculation PV", "true", "check", "", nullptr},
    {1, "Speculation PV Level", "12", "spin", "min 0 max 30", nullptr},
    {1, "Extended Speculation PV", "false", "check", "", nullptr},
    {1, "Extended Speculation PV Level", "12", "spin", "min 0 max 30", nullptr},
    {1, "Speculation", "true", "check", "", nullptr},
    {1, "Speculation Base", "3", "spin", "min 2 max 15", nullptr},
    {1, "Speculation Level", "4", "spin", "min 2 max 30", nullptr},
    {1, "Extended Speculation", "true", "check", "", nullptr},
    {1, "Extended Speculation Base", "4", "spin", "min 3 max 15", nullptr},
    {1, "Extended Speculation Level", "4", "spin", "min 2 max 30", nullptr},
    {1, "Eval Grain Size", "0", "spin", "min 0 max 4", nullptr},
    {1, "Fill Hash With PV", "true", "check", "", nullptr},
    {1, "King Attacks Aggression Level", "4", "spin", "min 0 max 20", nullptr},
    {1, "UCI_ShowCurrLine", "false", "check", "", nullptr},
    {1, "UCI_EngineAbout", "Corvanth by Darnquist", "string", "", nullptr},
};

EngineOptions engineOptions;

namespace {
OptionRecord* findOption(const char* name) {
    for (OptionRecord& o : optionTable)
        if (strcmp(o.name, name) == 0) return &o;
    return nullptr;
}
}  // namespace

int optionSet(const char* name, const char* value) {
    OptionRecord* o = findOption(name);
    if (!o) return 0;
    char* copy = strdup(value);
    if (!copy) {
        // Keep the old text so the option always has a usable value.
        outPrint(OUT_STDOUT | OUT_LOG, "info string myMalloc() error!\n");
    } else {
        free(o->value);
        o->value = copy;
        if (char* eol = strchr(o->value, '\n')) *eol = '\0';
    }
    outPrint(OUT_LOG, "info string %s is set to value %s\n", o->name, o->value ? o->value : "");
    return 1;
}

const char* optionGet(const char* name) {
    OptionRecord* o = findOption(name);
    if (!o) {
        outPrint(OUT_STDOUT | OUT_LOG, "info string optionGet(): unknown option \"%s\"\n", name);
        return "";
    }
    return o->value ? o->value : "";
}

void optionsInit() {
    for (OptionRecord& o : optionTable) optionSet(o.name, o.defaultText);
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

void optionsRead(EngineOptions& o) {
    auto flag = [](const char* n) { return int32_t(optionFlag(optionGet(n))); };
    auto number = [](const char* n) { return int32_t(optionNumber(optionGet(n))); };
    o.transpositionTable = flag("Transposition Table");
    o.ownBook = flag("OwnBook");
    o.bookMoveLimit = number("Book Move Limit");
    o.nullMovePruning = flag("Null Move Pruning");
    o.nullMoveVerification = flag("Null Move Verification");
    o.nullMoveFailHigh = flag("Null Move Fail High");
    o.nullThreat = flag("Null Threat");
    o.zeroRecaptureExtension = flag("Zero Recapture Extension");
    o.internalIterativeDeepening = flag("Internal Iterative Deepening");
    o.internalIterativeDeepeningSolid = flag("Internal Iterative Deepening Solid");
    o.internalIterativeDeepeningDepth = number("Internal Iterative Deepening Depth");
    o.deltaPruning = flag("Delta Pruning");
    o.deltaPruningSolid = flag("Delta Pruning Solid");
    o.deltaPruningThreshold = number("Delta Pruning Threshold");
    o.quiescenceCheckDepth = number("Quiescence Check Depth");
    o.selectivity = flag("Selectivity");
    o.selectivityBase = number("Selectivity Base");
    o.selectivityThreshold = number("Selectivity Threshold");
    o.selectivityCutoff = number("Selectivity Cutoff");
    o.zeroPruning = flag("Zero Pruning");
    o.zeroPruningBase = number("Zero Pruning Base");
    o.zeroPruningThreshold = number("Zero Pruning Threshold");
    o.zeroPruningMultiplier = number("Zero Pruning Multiplier");
    o.speculation = flag("Speculation");
    o.speculationBase = number("Speculation Base");
    o.speculationLevel = number("Speculation Level");
    o.extendedSpeculation = flag("Extended Speculation");
    o.extendedSpeculationBase = number("Extended Speculation Base");
    o.extendedSpeculationLevel = number("Extended Speculation Level");
    o.speculationPV = flag("Speculation PV");
    o.speculationPVLevel = number("Speculation PV Level");
    o.extendedSpeculationPVLevel = number("Extended Speculation PV Level");
    o.extendedSpeculationPV = flag("Extended Speculation PV");
    o.speculationAggressive = flag("Speculation Aggressive");
    o.kingAttacksAggressionLevel = number("King Attacks Aggression Level");
    o.uciShowCurrLine = flag("UCI_ShowCurrLine");
    o.timeBuffer = number("Time Buffer");
    o.evalGrainSize = number("Eval Grain Size");
    o.fillHashWithPV = flag("Fill Hash With PV");
}

void optionsFree() {
    for (OptionRecord& o : optionTable) {
        free(o.value);
        o.value = nullptr;
    }
}
