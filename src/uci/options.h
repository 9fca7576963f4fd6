// Engine options: one table row per option, from which the uci listing, the conversion into
// search settings and the side effects of setoption all come. Values live as text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/params.h"

struct EngineState;

enum class OptionKind { Spin, Check, String, Button };

struct OptionRow {
    const char* name;          // matched exactly, letter case counting
    OptionKind kind;
    const char* defaultText;
    int32_t min, max;          // advertised bounds of a spin option, not enforced
    size_t param;              // offset of the SearchParams field it converts to, or NO_PARAM
    void (*onChange)(EngineState& e);  // acted on at once by setoption, or null
};

inline constexpr size_t NO_PARAM = SIZE_MAX;
// The first BASE_OPTION_COUNT rows are the engine's original options; rows added after them
// are listed after them and take their defaults silently, so the start-up log keeps its shape.
inline constexpr int BASE_OPTION_COUNT = 45;
inline constexpr int OPTION_COUNT = 49;
extern const OptionRow optionTable[OPTION_COUNT];

// The value texts, one owned copy per option, in table order.
struct OptionValues {
    char* text[OPTION_COUNT] = {};
};

const OptionRow* optionFind(const char* name);
// Assigns a value text; returns false when no option has that name (no message).
bool optionSet(OptionValues& values, const char* name, const char* value);
// Current value text; unknown names get a message and an empty text.
const char* optionGet(const OptionValues& values, const char* name);
void optionsInit(OptionValues& values);
void optionsFree(OptionValues& values);
// Converts every option that feeds a search setting.
void optionsRead(const OptionValues& values, SearchParams& params);
// The "option name ..." lines of the uci answer.
void optionsList(const OptionValues& values);
// Decimal integer: leading blanks, optional sign, digits; no digits read as 0.
int64_t optionNumber(const char* text);
// True exactly when the text begins with a lower-case 't'.
bool optionFlag(const char* text);
