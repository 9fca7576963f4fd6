/*
 * Keeps each option's value as an owned text in table order and converts it only when it is read.
 * A name is resolved to its row index by a linear, case-sensitive search, and that index addresses
 * both the table and the stored texts. Start-up fills in the defaults, setoption replaces single
 * texts, and each go turns the current texts into search settings.
 */
#include "uci/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/output.h"
#include "platform/text.h"
#include "uci/engine.h"

namespace {
int optionIndex(const char* name) {
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (strcmp(optionTable[i].name, name) == 0) return i;
    return -1;
}

const char* kindWord(OptionKind kind) {
    // A button would come out as "string" here, so optionsList handles that kind before calling.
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
        // The command line may still carry its end-of-line: "64\n" is kept as "64".
        if (char* eol = strchr(copy, '\n')) *eol = '\0';
    }
    if (log)
        outPrint(OUT_LOG, "info string %s is set to value %s\n", optionTable[i].name,
                 values.text[i] ? values.text[i] : "");
}
}  // namespace

// Follows sameAs one step through assign, not through itself, so "Time Buffer" and "Move
// Overhead", which name each other, cannot loop.
bool optionSet(OptionValues& values, const char* name, const char* value) {
    int i = optionIndex(name);
    if (i < 0) return false;
    assign(values, i, value, true);
    // The other name follows silently: the log names the option the GUI set.
    if (const char* other = optionTable[i].sameAs) assign(values, optionIndex(other), value, false);
    return true;
}

namespace {
const char* valueText(const OptionValues& values, int i) {
    // Text is null before optionsInit and after optionsFree; a check then reads as false.
    return values.text[i] ? values.text[i] : "";
}
}  // namespace

int64_t optionSpin(const OptionValues& values, NamedOption<OptionKind::Spin> option) {
    return readDecimal(valueText(values, option.row));
}

bool optionCheck(const OptionValues& values, NamedOption<OptionKind::Check> option) {
    return optionFlag(valueText(values, option.row));
}

const char* optionText(const OptionValues& values, NamedOption<OptionKind::String> option) {
    return valueText(values, option.row);
}

bool optionTextEmpty(const char* text) { return !*text || strcmp(text, "<empty>") == 0; }

// No onChange runs here, so engineSetup opens the book and sizes the tables itself afterwards.
void optionsInit(OptionValues& values) {
    for (int i = 0; i < OPTION_COUNT; ++i)
        assign(values, i, optionTable[i].defaultText, i < BASE_OPTION_COUNT);
}

void optionsFree(OptionValues& values) {
    for (char*& text : values.text) {
        free(text);
        // Null lets a second call, or a new optionsInit, free the slot again harmlessly.
        text = nullptr;
    }
}

bool optionFlag(const char* text) { return text[0] == 't'; }

void optionsRead(const OptionValues& values, SearchParams& params) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const OptionRow& row = optionTable[i];
        // "Move Overhead" has no setter: its number arrives through the text shared with "Time
        // Buffer".
        if (!row.set) continue;
        const char* text = valueText(values, i);
        row.set(params, row.kind == CHECK ? int32_t(optionFlag(text)) : int32_t(readDecimal(text)));
    }
}

void optionsList(const OptionValues& values) {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const OptionRow& row = optionTable[i];
        // The current text is listed as the default: once Hash is set to 64, uci prints "default
        // 64".
        const char* v = valueText(values, i);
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
