#include <cstdio>
#include <cstring>

#include "uci/engine.h"
#include "platform/output.h"
#include "tools.h"

namespace {
struct Tool {
    const char* name;
    const char* usage;
    ToolFunction run;
};

Tool tools[32];
int toolCount = 0;

void printUsage(FILE* out) {
    fprintf(out, "usage: corvanth-tools COMMAND [ARGS]\n\ncommands:\n");
    for (int i = 0; i < toolCount; ++i) fprintf(out, "  %-8s %s\n", tools[i].name, tools[i].usage);
}
}  // namespace

ToolRegistration::ToolRegistration(const char* name, const char* usage, ToolFunction run) {
    if (toolCount < 32) tools[toolCount++] = {name, usage, run};
}

EngineState engine;

void toolsInitEngine() { engineSetup(engine); }

SearchContext& toolsSearch(const Position& pos) {
    searchStart(engine.search, pos, engine.tt, engine.pawns, &engine.book, engine.params,
                SearchHost{}, getTime());
    return engine.search;
}

int main(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (int i = 0; i < toolCount; ++i)
        if (strcmp(argv[1], tools[i].name) == 0) return tools[i].run(argc - 2, argv + 2);
    fprintf(stderr, "unknown command: %s\n", argv[1]);
    printUsage(stderr);
    return 2;
}
