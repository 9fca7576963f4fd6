// Reading decimal numbers: the one reader behind go's parameters, option values and the tools'
// arguments.
#pragma once

#include <cctype>
#include <cstdint>

// The decimal integer at text: leading white space, an optional sign, then digits up to the
// first other character; no digits read as 0. Absurdly long numbers stop growing near 10^18
// instead of overflowing. *end, when asked for, is set past the digits, or to text when there
// were none.
inline int64_t readDecimal(const char* text, const char** end = nullptr) {
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* digits = p;
    int64_t v = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p)
        if (v < 100000000000000000LL) v = v * 10 + (*p - '0');
    if (end) *end = p == digits ? text : p;
    return negative ? -v : v;
}

// The number held at the ends of the 32-bit range.
inline int32_t clampToInt32(int64_t v) {
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
