// datagen: self-play games of the engine at a small node budget per move, each searched quiet
// position written with its score and the game's result as a training record (trainingdata.h).
// A game depends only on the seed and its number: every game starts with fresh tables, and the
// games are written in their order, so a run gives the same file on any number of threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/thread.h"
#include "positionrecord.h"
#include "search/search.h"
#include "tools.h"
#include "uci/engine.h"

namespace {

// Adjudication, from white's point of view: a win once both sides' searches have agreed on a
// clear score for WIN_PLIES plies; a draw once the game is long and the scores stay near zero.
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 6;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 12;
constexpr int DRAW_FROM_PLY = 80;  // plies after the opening
constexpr int MAX_GAME_PLIES = 600;

struct Settings {
    const char* out = nullptr;
    int threads = 1;
    int64_t games = 0;      // 0: no limit
    int64_t positions = 0;  // 0: no limit
    int64_t nodes = 5000;
    int64_t maxNodes = 0;  // 0: 10 times nodes
    uint64_t seed = 1;
    int64_t hashMb = 8;
    int randomPlies = 8;
    int openingLimit = 400;
    bool chess960 = false;
};

// SIGINT and SIGTERM end the run after the games already finished are written.
std::atomic<bool> signalled{false};
extern "C" void onStopSignal(int) { signalled.store(true); }

uint64_t splitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The Chess960 start array of number n (0-959): bishops on opposite colours, the queen and the
// knights on the free squares, the king between the rooks.
std::string chess960Fen(int n) {
    char back[8] = {};
    back[2 * (n % 4) + 1] = 'b';
    n /= 4;
    back[2 * (n % 4)] = 'b';
    n /= 4;
    auto place = [&](int nth, char piece) {
        for (int f = 0; f < 8; ++f)
            if (!back[f] && nth-- == 0) {
                back[f] = piece;
                return;
            }
    };
    place(n % 6, 'q');
    n /= 6;
    static const int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // The second knight's place counts the squares left after the first.
    place(knights[n][0], 'n');
    place(knights[n][1] - 1, 'n');
    place(0, 'r');
    place(0, 'k');
    place(0, 'r');
    std::string black(back, 8), white = black;
    for (char& c : white) c = char(c - 'a' + 'A');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

// The node budget of one move, read by the tick through the host's user pointer: the search
// ends at the first node of the iteration after the one that passed the soft limit.
struct MoveBudget {
    void (*baseTick)(SearchContext& ctx) = nullptr;
    int64_t soft = 0;
    int depth = 0;
    bool softStop = false;
};

void budgetTick(SearchContext& ctx) {
    MoveBudget& b = *static_cast<MoveBudget*>(ctx.host.user);
    SearchInfo& si = ctx.info;
    if (si.iterDepth != b.depth) {
        if (b.depth > 0 && int64_t(si.nodes) >= b.soft) {
            b.softStop = true;
            si.stop = STOP_SEARCH;
            return;
        }
        b.depth = si.iterDepth;
    }
    b.baseTick(ctx);  // the main thread's duties, the hard node limit among them
}

struct Worker {
    TransTable tt;
    PawnTable pawns;
    std::unique_ptr<SearchContext> ctx = std::make_unique<SearchContext>();
    const Network* net = nullptr;  // "Use NNUE=true": the network scores the games' nodes
    uint64_t searches = 0;
    uint64_t nodes = 0;
};

struct MoveChoice {
    Move move;
    int score;
};

MoveChoice searchMove(Worker& w, const Position& pos, const Settings& s, const SearchParams& params,
                      const Tablebases* tb) {
    MoveBudget budget;
    budget.soft = s.nodes;
    SearchContext& ctx = *w.ctx;
    SearchHost host;
    host.user = &budget;
    searchStart(ctx, pos, w.tt, w.pawns, nullptr, params, host, getTime());
    ctx.tb = tb;
    ctx.net = w.net;
    SearchLimits limits;
    limits.nodes = int32_t(s.maxNodes);
    searchSetLimits(ctx, limits);
    budget.baseTick = ctx.tick;
    ctx.tick = budgetTick;
    searchRoot(ctx);
    ++w.searches;
    w.nodes += ctx.info.nodes;
    // Stopped at the start of an iteration, the score is the completed one's; cut off by the
    // hard limit, the best move of the iteration so far carries its own score.
    const int score = !budget.softStop && ctx.info.bestScore > -INFINITE_SCORE
                          ? ctx.info.bestScore
                          : ctx.clock.prevScore;
    return {ctx.info.bestMove, score};
}

bool threefold(const Position& pos) {
    int seen = 0;
    for (int i = 4; i <= pos.fifty && pos.historyCount - i >= 0; i += 2)
        if (pos.keyHistory[pos.historyCount - i] == pos.hash) ++seen;
    return seen >= 2;
}

bool insufficientMaterial(const Position& pos) {
    return !(pos.pawns | pos.rooks | pos.queens) && popcount(pos.knights | pos.bishops) <= 1;
}

// How games end, counted for the report.
// clang-format off
enum GameEnd { END_MATE, END_STALEMATE, END_FIFTY, END_REPETITION, END_MATERIAL, END_LENGTH,
               END_WIN_SCORE, END_DRAW_SCORE, END_KINDS };
constexpr const char* END_NAMES[END_KINDS] = {"mate", "stalemate", "fifty moves", "repetition",
                                              "no mating material", "ply limit",
                                              "adjudicated win", "adjudicated draw"};
// clang-format on

struct Game {
    std::vector<uint8_t> bytes;
    int positions = 0;
    int whiteResult = RESULT_DRAW;  // 0 black won, 1 draw, 2 white won
    GameEnd end = END_LENGTH;
    int openingsThrown = 0;
    bool finished = false;
};

// The result of the game as it stands before pos is searched, and why; -1 while it goes on.
int ruleResult(const Position& pos, int plies, GameEnd& end) {
    MoveList list;
    genLegal(pos, list);
    if (list.count == 0) {
        end = inCheck(pos) ? END_MATE : END_STALEMATE;
        return end == END_MATE ? (pos.side == WHITE ? RESULT_LOSS : RESULT_WIN) : RESULT_DRAW;
    }
    if (pos.fifty >= 100)
        end = END_FIFTY;
    else if (threefold(pos))
        end = END_REPETITION;
    else if (insufficientMaterial(pos))
        end = END_MATERIAL;
    else if (plies >= MAX_GAME_PLIES)
        end = END_LENGTH;
    else
        return -1;
    return RESULT_DRAW;
}

// An opening of random legal plies (8 or 9, so that either side may move first) that has moves
// left to play.
void randomOpening(Position& pos, const Settings& s, uint64_t& rng) {
    for (;;) {
        const std::string fen = s.chess960 ? chess960Fen(int(splitMix(rng) % 960)) : START_FEN;
        positionFromFen(pos, fen.c_str(), s.chess960);
        const int plies = s.randomPlies > 0 ? s.randomPlies + int(splitMix(rng) & 1) : 0;
        bool open = true;
        for (int k = 0; k < plies && open; ++k) {
            MoveList list;
            genLegal(pos, list);
            if (list.count == 0) {
                open = false;
                break;
            }
            trimKeyHistory(pos);
            UndoInfo undo;
            make(pos, undo, list.moves[splitMix(rng) % uint64_t(list.count)].move);
        }
        GameEnd end;
        if (open && ruleResult(pos, 0, end) < 0) return;
    }
}

// Plays game `index`; false when the run stopped before the game ended.
bool playGame(Worker& w, const Settings& s, const SearchParams& params, const Tablebases* tb,
              uint64_t seed, uint64_t index, const std::atomic<bool>& stop, Game& game) {
    uint64_t rng = seed ^ (index * 0xD1B54A32D192ED03ULL);
    splitMix(rng);
    transClear(w.tt);
    pawnTableClear(w.pawns);
    evalCacheUse(w.ctx->evals, params.eval);
    evalCacheClear(w.ctx->evals);

    Position pos;
    std::vector<TrainingPosition> kept;
    std::vector<int> whiteScores;
    // The search of the first position judges the opening, and its move is the game's first.
    MoveChoice c{};
    for (;;) {
        randomOpening(pos, s, rng);
        c = searchMove(w, pos, s, params, tb);
        if (std::abs(c.score) <= s.openingLimit) break;
        ++game.openingsThrown;
        if (stop.load(std::memory_order_relaxed)) return false;
    }

    int result = -1;
    for (int ply = 0;; ++ply) {
        if (ply > 0) {
            if (stop.load(std::memory_order_relaxed)) return false;
            result = ruleResult(pos, ply, game.end);
            if (result >= 0) break;
            c = searchMove(w, pos, s, params, tb);
        }
        if (!inCheck(pos) && !isTactical(c.move) && !isMateScore(c.score))
            kept.push_back(recordOfPosition(pos, c.score, RESULT_DRAW));
        whiteScores.push_back(pos.side == WHITE ? c.score : -c.score);
        const size_t n = whiteScores.size();
        if (n >= WIN_PLIES) {
            const auto last = whiteScores.end() - WIN_PLIES;
            if (std::all_of(last, whiteScores.end(), [](int v) { return v >= WIN_SCORE; })) {
                result = RESULT_WIN;
                game.end = END_WIN_SCORE;
                break;
            }
            if (std::all_of(last, whiteScores.end(), [](int v) { return v <= -WIN_SCORE; })) {
                result = RESULT_LOSS;
                game.end = END_WIN_SCORE;
                break;
            }
        }
        if (ply >= DRAW_FROM_PLY && n >= DRAW_PLIES &&
            std::all_of(whiteScores.end() - DRAW_PLIES, whiteScores.end(),
                        [](int v) { return std::abs(v) <= DRAW_SCORE; })) {
            result = RESULT_DRAW;
            game.end = END_DRAW_SCORE;
            break;
        }
        trimKeyHistory(pos);
        UndoInfo undo;
        make(pos, undo, c.move);
    }
    game.whiteResult = result;
    game.bytes.resize(kept.size() * RECORD_BYTES);
    for (size_t k = 0; k < kept.size(); ++k) {
        TrainingPosition& p = kept[k];
        p.result = uint8_t(p.side == WHITE ? result : 2 - result);
        recordPack(p, game.bytes.data() + k * RECORD_BYTES);
    }
    game.positions = int(kept.size());
    game.finished = true;
    return true;
}

// The output file and the run's counts. Games are written whole, in the order of their
// numbers; a game finished early waits for the ones before it.
struct Writer {
    std::mutex lock;
    std::condition_variable changed;
    FILE* file = nullptr;
    std::map<uint64_t, Game> waiting;
    uint64_t next = 0;
    int64_t positionLimit = 0;
    uint64_t games = 0;
    uint64_t positions = 0;
    uint64_t results[3] = {};
    uint64_t ends[END_KINDS] = {};
    uint64_t openingsThrown = 0;
    int running = 0;
    bool writeFailed = false;
    std::atomic<bool> stop{false};
};

void writeGame(Writer& wr, const Game& g) {
    if (!g.bytes.empty() && fwrite(g.bytes.data(), 1, g.bytes.size(), wr.file) != g.bytes.size())
        wr.writeFailed = true;
    ++wr.games;
    wr.positions += uint64_t(g.positions);
    ++wr.results[g.whiteResult];
    ++wr.ends[g.end];
}

bool limitReached(const Writer& wr) {
    return wr.positionLimit && int64_t(wr.positions) >= wr.positionLimit;
}

// Writes the games that are next in order; called with the lock held. The games after the one
// that reaches the position limit are left out, whichever thread finished them first.
void writeReady(Writer& wr) {
    bool wrote = false;
    while (!wr.waiting.empty() && wr.waiting.begin()->first == wr.next && !limitReached(wr)) {
        writeGame(wr, wr.waiting.begin()->second);
        wr.waiting.erase(wr.waiting.begin());
        ++wr.next;
        wrote = true;
    }
    if (limitReached(wr)) wr.stop.store(true);
    if (wrote && fflush(wr.file) != 0) wr.writeFailed = true;
    if (wr.writeFailed) wr.stop.store(true);
}

void workerRun(Writer& wr, std::atomic<uint64_t>& nextGame, const Settings& s,
               const SearchParams& params, const Tablebases* tb, uint64_t seed, Worker& w) {
    for (;;) {
        if (wr.stop.load() || signalled.load()) break;
        const uint64_t index = nextGame.fetch_add(1);
        if (s.games && index >= uint64_t(s.games)) break;
        Game g;
        const bool done = playGame(w, s, params, tb, seed, index, wr.stop, g);
        std::lock_guard<std::mutex> guard(wr.lock);
        wr.openingsThrown += uint64_t(g.openingsThrown);
        if (!done) {
            // The later games have nothing to wait for now: a stopped run writes what it has.
            break;
        }
        wr.waiting.emplace(index, std::move(g));
        writeReady(wr);
        wr.changed.notify_all();
    }
    std::lock_guard<std::mutex> guard(wr.lock);
    --wr.running;
    wr.changed.notify_all();
}

bool readFlagNumber(const char* what, const char* text, long min, long max, int64_t& out) {
    long v = 0;
    if (!readNumber("datagen", what, text, min, max, v)) return false;
    out = v;
    return true;
}

// The records a file already holds; a record cut short at its end is cut off, so that the
// records appended after it stay aligned.
bool prepareAppend(const char* path, uint64_t& records) {
    std::error_code ec;
    records = 0;
    if (!std::filesystem::exists(path, ec)) return true;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    records = size / RECORD_BYTES;
    if (size % RECORD_BYTES) {
        std::filesystem::resize_file(path, records * RECORD_BYTES, ec);
        if (ec) return false;
        fprintf(stderr, "datagen: %s ended in a partial record of %llu bytes, cut off\n", path,
                (unsigned long long)(size % RECORD_BYTES));
    }
    return true;
}

void printProgress(const Writer& wr, const Settings& s, double seconds) {
    const double rate = seconds > 0 ? double(wr.positions) / seconds : 0;
    const double games = double(std::max<uint64_t>(wr.games, 1));
    fprintf(stderr,
            "datagen: %llu games, %llu positions, %.0f positions/s (%.0f per thread), "
            "white/draw/black %.0f/%.0f/%.0f %%, openings thrown away %llu, %.0f s\n",
            (unsigned long long)wr.games, (unsigned long long)wr.positions, rate, rate / s.threads,
            100.0 * double(wr.results[2]) / games, 100.0 * double(wr.results[1]) / games,
            100.0 * double(wr.results[0]) / games, (unsigned long long)wr.openingsThrown, seconds);
}

}  // namespace

int runDatagen(int argc, char** argv) {
    Settings s;
    std::vector<char*> assignments;
    for (int k = 0; k < argc; ++k) {
        const char* a = argv[k];
        const char* v = nullptr;
        bool ok = true;
        if (strcmp(a, "--chess960") == 0) {
            s.chess960 = true;
            continue;
        }
        if (strncmp(a, "--", 2) != 0) {
            assignments.push_back(argv[k]);
            continue;
        }
        if (!flagValue("datagen", argc, argv, k, v)) return EXIT_USAGE;
        int64_t n = 0;
        if (strcmp(a, "--out") == 0) {
            s.out = v;
        } else if (strcmp(a, "--threads") == 0) {
            ok = readFlagNumber(a, v, 1, MAX_THREADS, n);
            s.threads = int(n);
        } else if (strcmp(a, "--games") == 0) {
            ok = readFlagNumber(a, v, 1, 2147483647, s.games);
        } else if (strcmp(a, "--positions") == 0) {
            ok = readFlagNumber(a, v, 1, 2147483647, s.positions);
        } else if (strcmp(a, "--nodes") == 0) {
            ok = readFlagNumber(a, v, 1, 100000000, s.nodes);
        } else if (strcmp(a, "--max-nodes") == 0) {
            ok = readFlagNumber(a, v, 1, 2000000000, s.maxNodes);
        } else if (strcmp(a, "--seed") == 0) {
            ok = readFlagNumber(a, v, 0, 2147483647, n);
            s.seed = uint64_t(n);
        } else if (strcmp(a, "--hash") == 0) {
            ok = readFlagNumber(a, v, TRANS_MIN_MB, TRANS_MAX_MB, s.hashMb);
        } else if (strcmp(a, "--random-plies") == 0) {
            ok = readFlagNumber(a, v, 0, 40, n);
            s.randomPlies = int(n);
        } else if (strcmp(a, "--opening-limit") == 0) {
            ok = readFlagNumber(a, v, 0, 9000, n);
            s.openingLimit = int(n);
        } else {
            return usageError("datagen", std::string("unknown flag ") + a);
        }
        if (!ok) return EXIT_USAGE;
    }
    if (!s.out) return usageError("datagen", "--out FILE is needed");
    if (!s.maxNodes) s.maxNodes = std::min<int64_t>(10 * s.nodes, 2000000000);
    if (s.maxNodes < s.nodes) return usageError("datagen", "--max-nodes is below --nodes");

    ToolsEngine engine = toolsEngine();
    EngineState& e = *engine;
    for (char* a : assignments) {
        if (!setOptionArgument("datagen", e, a)) return EXIT_USAGE;
        const std::string name(a, strchr(a, '='));
        if (name == "Threads" || name == "Hash")
            return usageError("datagen",
                              "each game runs on one thread with its own table: use "
                              "--threads and --hash, not " +
                                  name);
    }
    optionsRead(e.options, e.params);
    engineLoadTablebases(e);
    const Tablebases* tb = e.tb.tables > 0 ? &e.tb : nullptr;
    // "EvalFile=FILE" generates with that network.
    engineLoadNetwork(e);
    const int pawnBits = int(optionSpin(e.options, "Pawn Hash"));

    uint64_t existing = 0;
    if (!prepareAppend(s.out, existing))
        return inputError("datagen", std::string("cannot read or trim ") + s.out);
    // A run appending to a file plays other games than the run that wrote it.
    uint64_t seed = s.seed;
    if (existing) {
        uint64_t mix = existing ^ (s.seed << 32);
        seed = splitMix(mix);
        fprintf(stderr,
                "datagen: %s holds %llu records; the games are seeded by --seed %llu and "
                "that count\n",
                s.out, (unsigned long long)existing, (unsigned long long)s.seed);
    }
    Writer wr;
    wr.file = fopen(s.out, "ab");
    if (!wr.file) return inputError("datagen", std::string("cannot write ") + s.out);
    wr.positionLimit = s.positions;

    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < s.threads; ++t) {
        auto w = std::make_unique<Worker>();
        const int bits = std::clamp(pawnBits, PAWN_MIN_BITS, PAWN_MAX_BITS);
        if (!transAlloc(w->tt, uint64_t(s.hashMb)) ||
            !pawnTableAllocate(w->pawns, uint64_t(bits))) {
            for (auto& done : workers) {
                transFree(done->tt);
                pawnTableFree(done->pawns);
            }
            transFree(w->tt);
            fclose(wr.file);
            return inputError("datagen", "not enough memory for the threads' tables");
        }
        w->net = engineSearchNet(e);
        workers.push_back(std::move(w));
    }

    signalled.store(false);
    auto oldInt = std::signal(SIGINT, onStopSignal);
    auto oldTerm = std::signal(SIGTERM, onStopSignal);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::atomic<uint64_t> nextGame{0};
    std::vector<SystemThread> threads(size_t(s.threads));
    wr.running = s.threads;
    int notStarted = 0;
    for (int t = 0; t < s.threads; ++t) {
        Worker& w = *workers[size_t(t)];
        if (threadStart(threads[size_t(t)], [&wr, &nextGame, &s, &e, tb, seed, &w] {
                workerRun(wr, nextGame, s, e.params, tb, seed, w);
            }))
            continue;
        // The run stops as at a signal: the games that ended are still written.
        std::lock_guard<std::mutex> guard(wr.lock);
        ++notStarted;
        --wr.running;
        wr.stop.store(true);
    }
    {
        std::unique_lock<std::mutex> guard(wr.lock);
        double lastLine = 0;
        while (wr.running > 0) {
            wr.changed.wait_for(guard, std::chrono::milliseconds(200));
            if (signalled.load()) wr.stop.store(true);
            if (elapsed() - lastLine >= 10) {
                lastLine = elapsed();
                printProgress(wr, s, lastLine);
            }
        }
    }
    for (SystemThread& t : threads) threadJoin(t);
    // A stopped run still writes every game that ended, after the gap of the ones it gave up.
    const bool stoppedEarly = signalled.load();
    if (!limitReached(wr)) {
        for (auto& [index, g] : wr.waiting) writeGame(wr, g);
        wr.waiting.clear();
    }
    if (fflush(wr.file) != 0) wr.writeFailed = true;
    fclose(wr.file);
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);

    uint64_t searches = 0, nodes = 0;
    for (auto& w : workers) {
        searches += w->searches;
        nodes += w->nodes;
        transFree(w->tt);
        pawnTableFree(w->pawns);
    }
    const double seconds = elapsed();
    printProgress(wr, s, seconds);
    fprintf(stderr, "datagen: games ended by");
    for (int k = 0; k < END_KINDS; ++k)
        fprintf(stderr, "%s %s %llu", k ? "," : "", END_NAMES[k], (unsigned long long)wr.ends[k]);
    fprintf(stderr, "\n");
    fprintf(stderr,
            "datagen: %llu searches, %.0f nodes each, %.0f searches/s and %.0f nodes/s per "
            "thread%s\n",
            (unsigned long long)searches, searches ? double(nodes) / double(searches) : 0.0,
            seconds > 0 ? double(searches) / seconds / s.threads : 0.0,
            seconds > 0 ? double(nodes) / seconds / s.threads : 0.0,
            stoppedEarly ? "; stopped: the games in play were left out" : "");
    if (wr.writeFailed) return inputError("datagen", std::string("writing ") + s.out + " failed");
    if (notStarted)
        return inputError("datagen", "cannot start " + std::to_string(notStarted) + " of the " +
                                         std::to_string(s.threads) + " threads");
    return EXIT_DONE;
}
