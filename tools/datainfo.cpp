// datainfo: what record files hold, to check data before training on it: counts, the results,
// the scores, and a few positions as FEN.
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "tools.h"
#include "trainingdata.h"

namespace {

// Lower edges of the histogram bins above the first. They must rise, because scoreBin stops at the
// first edge greater than the score. Ten edges make eleven bins: one below -1000, nine between
// neighbouring edges, and one from 1000 up.
constexpr int SCORE_EDGES[] = {-1000, -500, -250, -100, -25, 25, 100, 250, 500, 1000};
constexpr int BINS = int(std::size(SCORE_EDGES)) + 1;

// Counters for one file, or for several once add has summed them. An unreadable record raises
// records and unreadable and nothing else, so shares and averages are taken of the difference of
// the two.
struct Summary {
    uint64_t records = 0;
    uint64_t unreadable = 0;
    uint64_t partialBytes = 0;
    uint64_t blackToMove = 0;
    uint64_t results[3] = {};       // side to move: loss, draw, win
    uint64_t whiteResults[3] = {};  // black won, draw, white won
    uint64_t pieces = 0;
    uint64_t bins[BINS] = {};
    int64_t scoreSum = 0;

    void add(const Summary& o) {
        records += o.records;
        unreadable += o.unreadable;
        partialBytes += o.partialBytes;
        blackToMove += o.blackToMove;
        for (int k = 0; k < 3; ++k)
            results[k] += o.results[k], whiteResults[k] += o.whiteResults[k];
        pieces += o.pieces;
        for (int k = 0; k < BINS; ++k) bins[k] += o.bins[k];
        scoreSum += o.scoreSum;
    }
};

// Counts the edges at or below the score, so an edge itself belongs to the bin above it. A score
// of 30 passes the six edges up to 25 and lands in bin 6, printed as "25 to 99"; -1001 gives bin 0
// and 1000 gives bin 10.
int scoreBin(int score) {
    int k = 0;
    while (k < BINS - 1 && score >= SCORE_EDGES[k]) ++k;
    return k;
}

// Percentage of whole; an empty whole gives 0 instead of a division by zero.
double share(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

void printSummary(const char* name, const Summary& s) {
    const uint64_t n = s.records - s.unreadable;
    printf("%s: %llu records", name, (unsigned long long)s.records);
    if (s.partialBytes)
        printf(" and a cut-off record of %llu bytes", (unsigned long long)s.partialBytes);
    printf(", %llu unreadable\n", (unsigned long long)s.unreadable);
    // With no readable record the averages below would divide by zero, so the line of counts is
    // all that is printed.
    if (!n) return;
    printf("  side to move: white %.1f %%, black %.1f %%\n", share(n - s.blackToMove, n),
           share(s.blackToMove, n));
    printf("  result for the side to move: win %.1f %%, draw %.1f %%, loss %.1f %%\n",
           share(s.results[2], n), share(s.results[1], n), share(s.results[0], n));
    printf("  result: white won %.1f %%, draw %.1f %%, black won %.1f %%\n",
           share(s.whiteResults[2], n), share(s.whiteResults[1], n), share(s.whiteResults[0], n));
    printf("  pieces: %.1f on average; score (side to move): %.1f on average\n",
           double(s.pieces) / double(n), double(s.scoreSum) / double(n));
    printf("  score histogram:\n");
    for (int k = 0; k < BINS; ++k) {
        char range[32];
        if (k == 0)
            snprintf(range, sizeof range, "below %d", SCORE_EDGES[0]);
        else if (k == BINS - 1)
            snprintf(range, sizeof range, "%d and above", SCORE_EDGES[BINS - 2]);
        else
            snprintf(range, sizeof range, "%d to %d", SCORE_EDGES[k - 1], SCORE_EDGES[k] - 1);
        printf("    %-16s %5.1f %%\n", range, share(s.bins[k], n));
    }
}

const char* resultName(int result) {
    return result == RESULT_WIN ? "win" : result == RESULT_LOSS ? "loss" : "draw";
}

}  // namespace

int runDatainfo(int argc, char** argv) {
    long fens = 3;
    std::vector<const char*> files;
    for (int k = 0; k < argc; ++k) {
        if (strcmp(argv[k], "--fens") == 0) {
            const char* v = nullptr;
            if (!flagValue("datainfo", argc, argv, k, v) ||
                !readNumber("datainfo", "--fens", v, 0, 1000000000, fens))
                return EXIT_USAGE;
        } else if (strncmp(argv[k], "--", 2) == 0) {
            return usageError("datainfo", std::string("unknown flag ") + argv[k]);
        } else {
            files.push_back(argv[k]);
        }
    }
    if (files.empty()) return usageError("datainfo", "no FILE given");

    Summary total;
    constexpr size_t BLOCK = 4096;
    std::vector<uint8_t> buffer(BLOCK * RECORD_BYTES);
    for (const char* path : files) {
        // Files are handled one after the other: when one cannot be read the run ends there, with
        // the summaries of the files before it already printed.
        RecordReader r;
        if (!recordReaderOpen(r, path))
            return inputError("datainfo", std::string("cannot read ") + path);
        Summary s;
        std::vector<std::string> shown;
        // A count of zero ends the loop; whether that was the end of the file or a failed read is
        // settled afterwards with ferror.
        while (size_t n = recordRead(r, buffer.data(), BLOCK)) {
            for (size_t k = 0; k < n; ++k) {
                ++s.records;
                TrainingPosition p;
                if (!recordUnpack(buffer.data() + k * RECORD_BYTES, p)) {
                    ++s.unreadable;
                    continue;
                }
                s.blackToMove += p.side;
                ++s.results[p.result];
                // Turns the result from the side to move's view into White's by mirroring it
                // around the draw: with Black to move a win (2) is counted as 0, black won, and a
                // draw stays 1.
                ++s.whiteResults[p.side ? 2 - p.result : p.result];
                s.pieces += uint64_t(p.count);
                ++s.bins[scoreBin(p.score)];
                s.scoreSum += p.score;
                // The limit holds per file, since shown starts empty for each: the default of 3
                // with two files prints up to six positions.
                if (long(shown.size()) < fens)
                    shown.push_back(recordFen(p) + "  score " + std::to_string(p.score) +
                                    "  result " + resultName(p.result));
            }
        }
        // The error state and the partial byte count are taken from the reader before it is
        // closed.
        const bool failed = ferror(r.file);
        s.partialBytes = r.partialBytes;
        recordReaderClose(r);
        if (failed) return inputError("datainfo", std::string("cannot read ") + path);
        printSummary(path, s);
        if (!shown.empty()) printf("  positions:\n");
        for (const std::string& line : shown) printf("    %s\n", line.c_str());
        total.add(s);
    }
    if (files.size() > 1) printSummary("all files", total);
    return EXIT_DONE;
}
