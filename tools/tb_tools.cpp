// probe: what the Syzygy tables say about a position and each of its moves.
#include <cstdio>
#include <string>

#include "board/movetext.h"
#include "board/position.h"
#include "board/tables.h"
#include "tb/syzygy.h"
#include "tools.h"

// Checks arguments and prober support before any setup, so those failures leave stdout empty.
int runProbe(int argc, char** argv) {
    if (argc < 1 || argc > 2) return usageError("probe", "expected a FEN and at most one folder");
    if (!tbBuiltIn()) return inputError("probe", "this build has no tablebase prober");
    // The board's tables are all a probe needs.
    boardInit();
    Position pos;
    if (!setUpFen("probe", pos, argv[0])) return EXIT_BAD_INPUT;
    Tablebases tb;
    // With one argument the current folder is searched.
    tbLoad(tb, argc == 2 ? argv[1] : ".");
    // Tested before the summary line, so a folder that cannot be read is not reported as one
    // holding zero tables.
    if (!tb.unreadable.empty())
        return inputError("probe", "cannot read the folder " + tb.unreadable);
    printf("tables %d, up to %d pieces\n", tb.tables, tb.largest);
    TbPosition result;
    // The tables line is already on stdout when this fails, so scripts should go by the exit
    // status.
    if (!tbProbePosition(tb, pos, result))
        return inputError("probe", "the tables do not hold this position");
    printf("wdl %s\n", tbWdlName(result.wdl));
    printf("dtz %d\n", result.dtz);
    for (int i = 0; i < result.count; ++i)
        printf("move %s %s %d\n", moveToString(result.moves[i].move).c_str(),
               tbWdlName(result.moves[i].wdl), result.moves[i].dtz);
    return EXIT_DONE;
}
