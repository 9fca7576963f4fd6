// The command loop fed arbitrary lines. Lines that would run without limit are tamed: go keeps
// its own depth and node limits up to depth 8 and 2500 nodes (depth 2 and 500 nodes when it
// gives none), table sizes stay small. 2500 nodes pass the main thread's 1024-node tick twice,
// where a helper's finished line is taken up; the small default keeps most runs quick.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "platform/input.h"
#include "platform/text.h"

namespace {

bool startsWithNoCase(const std::string& s, const char* keyword) {
    return strncasecmp(s.c_str(), keyword, strlen(keyword)) == 0;
}

// Upper-cases every occurrence of word so the go parser no longer sees it.
void neutralise(std::string& s, const char* word) {
    size_t n = strlen(word);
    for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + n))
        for (size_t i = 0; i < n; ++i)
            s[at + i] = char(toupper(static_cast<unsigned char>(s[at + i])));
}

// The number after the first `word`, held to [1, most]; `absent` when there is none.
int64_t limitAfter(const std::string& s, const char* word, int64_t most, int64_t absent) {
    const size_t at = s.find(word);
    if (at == std::string::npos) return absent;
    const int64_t v = readDecimal(s.c_str() + at + strlen(word));
    return v < 1 ? 1 : v > most ? most : v;
}

bool tame(std::string& line) {
    if (startsWithNoCase(line, "go")) {
        const int64_t depth = limitAfter(line, "depth", 8, 2);
        const int64_t nodes = limitAfter(line, "nodes", 2500, 500);
        for (const char* w : {"infinite", "ponder", "depth", "nodes", "mate", "movetime"})
            neutralise(line, w);
        line += " depth " + std::to_string(depth) + " nodes " + std::to_string(nodes);
    }
    if (startsWithNoCase(line, "setoption") && strstr(line.c_str(), "Hash")) {
        const char* value = strstr(line.c_str(), "value ");
        if (!value) return true;
        int64_t v = readDecimal(value + 6);
        if (v < 4 || v > 8) return false;  // small tables keep each run fast
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EngineState& engine = fuzzEngine();
    static bool sized = false;
    if (!sized) {
        char hash[] = "setoption name Hash value 4\n";
        char pawns[] = "setoption name Pawn Hash value 8\n";
        handleCommand(engine, hash);
        handleCommand(engine, pawns);
        sized = true;
    }
    // Each input starts from the start position, accepted, whatever the last one left.
    positionFromFen(engine.pos, START_FEN);
    engine.positionRefused = false;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    int lines = 0;
    while (start < input.size() && lines++ < 64) {
        size_t nl = input.find('\n', start);
        if (nl == std::string::npos) nl = input.size();
        std::string line = input.substr(start, nl - start);
        start = nl + 1;
        if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
        if (line.size() >= INPUT_LINE_LIMIT) continue;  // the engine drops such a line
        if (!tame(line)) continue;
        line += "\n";
        handleCommand(engine, line.data());
    }
    return 0;
}
