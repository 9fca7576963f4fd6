// Engine options: the UCI option table with text values, and the parsed record read at speed.
#pragma once

#include <cstdint>

struct EngineOptions {
    int32_t transpositionTable;
    int32_t ownBook;
    int32_t bookMoveLimit;
    int32_t nullMovePruning;
    int32_t nullMoveVerification;
    int32_t nullMoveFailHigh;
    int32_t nullThreat;
    int32_t zeroRecaptureExtension;
    int32_t internalIterativeDeepening;
    int32_t internalIterativeDeepeningSolid;
    int32_t internalIterativeDeepeningDepth;
    int32_t deltaPruning;
    int32_t deltaPruningSolid;
    int32_t deltaPruningThreshold;
    int32_t quiescenceCheckDepth;
    int32_t selectivity;
    int32_t selectivityBase;
    int32_t selectivityThreshold;
    int32_t selectivityCutoff;
    int32_t zeroPruning;
    int32_t zeroPruningBase;
    int32_t zeroPruningThreshold;
    int32_t zeroPruningMultiplier;
    int32_t speculation;
    int32_t speculationBase;
    int32_t speculationLevel;
    int32_t extendedSpeculation;
    int32_t extendedSpeculationBase;
    int32_t extendedSpeculationLevel;
    int32_t speculationPV;
    int32_t speculationPVLevel;
    int32_t extendedSpeculationPVLevel;
    int32_t extendedSpeculationPV;
    int32_t speculationAggressive;
    int32_t kingAttacksAggressionLevel;
    int32_t uciShowCurrLine;
    int32_t timeBuffer;
    int32_t evalGrainSize;
    int32_t fillHashWithPV;
};

struct OptionRecord {
    int visible;
    const char* name;
    const char* defaultText;
    const char* type;    // "spin", "check" or "string"
    const char* bounds;  // e.g. "min 1 max 4096"; empty for non-spin options
    char* value;         // owned copy, replaced by every assignment
};

constexpr int OPTION_COUNT = 45;
extern OptionRecord optionTable[OPTION_COUNT];
extern EngineOptions engineOptions;

// Returns 1 when the option exists, 0 otherwise (no message).
int optionSet(const char* name, const char* value);
// Current value text; unknown names get a message and an empty text.
const char* optionGet(const char* name);
void optionsInit();
void optionsRead(EngineOptions& options);
// Decimal integer: leading blanks, optional sign, digits; no digits read as 0.
int64_t optionNumber(const char* text);
// True exactly when the text begins with a lower-case 't'.
bool optionFlag(const char* text);
// Releases the value texts (quit routine).
void optionsFree();
