// annotate: every move of a PGN file's main lines searched and judged by its loss of expected
// score. Each move gets the engine's evaluation as a [%eval] comment, the moves that lose much get
// ?!, ? or ?? and the better line as a variation, and each game a summary. A game depends only on
// its own text and the limits (fresh tables at its start), so --jobs and --shard change nothing
// in what is written for it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "eval/evalcache.h"
#include "eval/winrate.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "pgn.h"
#include "platform/output.h"
#include "platform/thread.h"
#include "search/search.h"
#include "tools.h"
#include "uci/engine.h"

namespace {

// Our comments start with this word; a second run takes them, the variations they begin and
// the marks they explain out again before it annotates.
const char* const OWN_MARK = "Corvanth:";
constexpr int VARIATION_PLIES = 12;  // the better line is shown this far
constexpr int LOSS_CAP = 1000;       // centipawns: a mate counts as this much for the average loss

// Score scale of the annotations: centipawns, mates as MATE_SCORE less the plies to it, for the
// side to move.
constexpr int MATE_SCORE = 100000;
constexpr int MATE_MIN = MATE_SCORE - 1000;

// Marks by the loss of expected score of the move against the engine's best move, in
// two-thousandths: 0.05, 0.10 and 0.15 of a point, which are 0.1, 0.2 and 0.3 on the -1..+1
// scale of winning chances.
struct Judgement {
    int loss;
    int nag;
    const char* name;
};
constexpr Judgement JUDGEMENTS[] = {
    {300, 4, "Blunder"}, {200, 2, "Mistake"}, {100, 6, "Inaccuracy"}};

// The expected score (win plus half the draws) of a score for its side, in thousandths, by
// the win-rate model of our own games with the material left.
int expectedScore(int score, int material) {
    if (score >= MATE_MIN) return 1000;
    if (score <= -MATE_MIN) return 0;
    const WinRate w = winRateOfScore(score, material);
    return w.win * 2 + w.draw;  // in two-thousandths: halves stay whole
}

int cappedScore(int score) { return std::clamp(score, -LOSS_CAP, LOSS_CAP); }

struct Settings {
    const char* input = nullptr;  // null or "-": standard input
    const char* output = nullptr;
    long depth = 0, nodes = 0, movetime = 0;
    long threads = 1, jobs = 1, multipv = 1, startPly = 1;
    long shard = 1, shards = 1;
    std::vector<char*> assignments;
    std::string limitsText;  // "nodes 100000", for the summary
};

struct Line {
    int score = 0;  // for the side to move
    std::vector<Move> pv;
};

// What the search said about one position of the game.
struct Analysis {
    bool searched = false;
    int score = 0;            // the best line's
    int material = 0;         // what is left on the board, for the win-rate model
    std::vector<Line> lines;  // best first
};

// The lines a search reports, kept by depth: the deepest depth's lines are the answer.
struct LineCatch {
    const Position* pos = nullptr;
    int depth = 0;
    std::vector<Line> lines;
};

// A line's score as the search keeps it: a mate in n moves as the ply count it is reached in.
int scoreOfReport(const ReportScore& score) {
    if (!score.mate) return score.value;
    const int n = score.value;
    return n > 0 ? MATE_SCORE - (2 * n - 1) : -MATE_SCORE + -2 * n;
}

void catchLine(void* user, const SearchReport& r) {
    LineCatch& c = *static_cast<LineCatch*>(user);
    if (r.kind != ReportKind::Line) return;
    const int depth = r.depth, multipv = r.multipv ? r.multipv : 1;
    const int score = scoreOfReport(r.score);
    if (depth < c.depth) return;
    if (depth > c.depth) {
        c.depth = depth;
        c.lines.clear();
    }
    Line line;
    line.score = score;
    Position pos = *c.pos;
    for (const Move* m = r.pv; *m; ++m) {
        MoveList legal;
        genLegal(pos, legal);
        // The move as the GUI reads it, so that only a legal one is kept.
        const SanResult read = moveFromText(legal, moveToString(*m).c_str());
        if (read.status != SanStatus::Ok) break;
        line.pv.push_back(read.move);
        UndoInfo undo;
        trimKeyHistory(pos);
        make(pos, undo, read.move);
    }
    if (line.pv.empty()) return;
    if (c.lines.size() < size_t(multipv)) c.lines.resize(size_t(multipv));
    c.lines[size_t(multipv - 1)] = std::move(line);
}

// One job's engine: its own tables and helper threads.
struct Worker {
    ToolsEngine engine;
    const Tablebases* tb = nullptr;
    uint64_t moves = 0;
};

Analysis analyse(Worker& w, const Settings& s, const Position& pos) {
    Analysis a;
    a.material = materialCount(pos);
    MoveList legal;
    genLegal(pos, legal);
    if (legal.count == 0) {
        a.score = inCheck(pos) ? -MATE_SCORE : 0;
        return a;
    }
    EngineState& e = *w.engine;
    LineCatch c;
    c.pos = &pos;
    SearchHost host;
    host.user = &c;
    host.report = catchLine;
    SearchContext& ctx = e.search;
    searchStart(ctx, pos, e.tt, e.pawns, nullptr, e.params, host, getTime());
    ctx.pool = s.threads > 1 ? &e.pool : nullptr;
    ctx.tb = w.tb;
    ctx.net = engineSearchNet(e);
    SearchLimits limits;
    limits.depth = int32_t(s.depth);
    limits.nodes = int32_t(s.nodes);
    limits.moveTime = int32_t(s.movetime);
    searchSetLimits(ctx, limits);
    searchRoot(ctx);
    const SearchInfo& si = ctx.info;
    a.searched = true;
    // The answer's score: the iteration's best so far, or the last completed iteration's when
    // the search stopped before its first move was done.
    const int engineScore = si.bestScore > -INFINITE_SCORE ? si.bestScore : ctx.clock.prevScore;
    Line best;
    best.score = !isMateScore(engineScore) ? engineScore
                 : engineScore > 0         ? MATE_SCORE - (INFINITE_SCORE - engineScore)
                                           : -MATE_SCORE + (INFINITE_SCORE + engineScore);
    // The line the search printed for its answer.
    for (const Line& l : c.lines)
        if (!l.pv.empty() && l.pv[0] == si.bestMove) best.pv = l.pv;
    if (best.pv.empty() && si.bestMove) {
        best.pv.push_back(si.bestMove);
        if (si.ponderMove) best.pv.push_back(si.ponderMove);
    }
    a.lines.push_back(best);
    for (const Line& l : c.lines)
        if (!l.pv.empty() && std::none_of(a.lines.begin(), a.lines.end(), [&](const Line& x) {
                return !x.pv.empty() && x.pv[0] == l.pv[0];
            }))
            a.lines.push_back(l);
    a.score = a.lines[0].score;
    return a;
}

// "0.35", "-1.20", "#3", "#-2": for white, in pawns, as the servers write it.
std::string evalText(int score, bool whiteToMove) {
    const int v = whiteToMove ? score : -score;
    char text[32];
    if (v >= MATE_MIN || v <= -MATE_MIN) {
        const int plies = MATE_SCORE - std::abs(v);
        snprintf(text, sizeof text, "#%s%d", v < 0 ? "-" : "", (plies + 1) / 2);
    } else {
        snprintf(text, sizeof text, "%s%d.%02d", v < 0 ? "-" : "", std::abs(v) / 100,
                 std::abs(v) % 100);
    }
    return text;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The comment without its [%eval ...] commands: an evaluation is replaced, never doubled.
std::string withoutEval(const std::string& comment) {
    std::string out = comment;
    for (size_t at; (at = out.find("[%eval")) != std::string::npos;) {
        const size_t end = out.find(']', at);
        out.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    return out;
}

bool ownComment(const std::string& comment) {
    const std::string rest = trimmed(withoutEval(comment));
    return rest.empty() || startsWith(rest, OWN_MARK);
}

bool ownVariation(const PgnLine& v) {
    if (v.moves.empty()) return false;
    for (const std::string& c : v.moves[0].comments)
        if (startsWith(trimmed(withoutEval(c)), OWN_MARK)) return true;
    return false;
}

void removeOwn(PgnLine& line) {
    auto own = [](const std::string& c) { return ownComment(c); };
    line.comments.erase(std::remove_if(line.comments.begin(), line.comments.end(), own),
                        line.comments.end());
    for (PgnMove& m : line.moves) {
        for (const std::string& c : m.comments) {
            const std::string rest = trimmed(withoutEval(c));
            for (const Judgement& j : JUDGEMENTS) {
                if (!startsWith(rest, OWN_MARK) ||
                    trimmed(rest.substr(strlen(OWN_MARK))).compare(0, strlen(j.name), j.name) != 0)
                    continue;
                auto nag = std::find(m.nags.begin(), m.nags.end(), j.nag);
                if (nag != m.nags.end()) m.nags.erase(nag);
            }
        }
        std::vector<std::string> kept;
        for (const std::string& c : m.comments) {
            if (ownComment(c)) continue;
            // Someone else's evaluation next to other text: the text stays.
            kept.push_back(c.find("[%eval") != std::string::npos ? trimmed(withoutEval(c)) : c);
        }
        m.comments = std::move(kept);
        m.variations.erase(std::remove_if(m.variations.begin(), m.variations.end(), ownVariation),
                           m.variations.end());
        for (PgnLine& v : m.variations) removeOwn(v);
    }
}

PgnLine variationOf(Position pos, const Line& line, const char* label) {
    PgnLine v;
    for (size_t k = 0; k < line.pv.size() && k < size_t(VARIATION_PLIES); ++k) {
        PgnMove m;
        m.move = line.pv[k];
        m.san = moveToSan(pos, m.move);
        if (k == 0)
            m.comments.push_back("[%eval " + evalText(line.score, pos.side == WHITE) + "] " +
                                 OWN_MARK + " " + label);
        v.moves.push_back(std::move(m));
        UndoInfo undo;
        trimKeyHistory(pos);
        make(pos, undo, line.pv[k]);
    }
    return v;
}

struct SideStats {
    uint64_t moves = 0, loss = 0;
    int marks[3] = {0, 0, 0};  // as JUDGEMENTS: blunders, mistakes, inaccuracies
};

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string averageLoss(const SideStats& s) {
    return s.moves ? std::to_string((s.loss + s.moves / 2) / s.moves) : "-";
}

void annotateGame(Worker& w, const Settings& s, PgnGame& g) {
    removeOwn(g.main);
    std::vector<Analysis> found(g.main.moves.size() + 1);
    const size_t first = size_t(s.startPly - 1);
    if (first > g.main.moves.size()) return;
    EngineState& e = *w.engine;
    engineClearHash(e);
    evalCacheClear(e.search.evals);
    std::vector<Position> before;  // the position before each move searched, and the last
    Position pos = g.start;
    for (size_t i = 0; i <= g.main.moves.size(); ++i) {
        if (i >= first) {
            found[i] = analyse(w, s, pos);
            before.push_back(pos);
        }
        if (i == g.main.moves.size()) break;
        UndoInfo undo;
        trimKeyHistory(pos);
        make(pos, undo, g.main.moves[i].move);
    }
    SideStats stats[2];
    for (size_t i = first; i < g.main.moves.size(); ++i) {
        PgnMove& m = g.main.moves[i];
        const Position& at = before[i - first];
        const Analysis& a = found[i];
        const int after = -found[i + 1].score;  // for the mover
        const bool bestPlayed =
            !a.lines.empty() && !a.lines[0].pv.empty() && a.lines[0].pv[0] == m.move;
        const int best = std::max(a.score, after);
        SideStats& side = stats[at.side == WHITE ? 0 : 1];
        ++side.moves;
        ++w.moves;
        // A mate on the board has no evaluation to give.
        const bool mated = !found[i + 1].searched && found[i + 1].score == -MATE_SCORE;
        std::string comment =
            mated ? "" : "[%eval " + evalText(found[i + 1].score, at.side != WHITE) + "]";
        if (!bestPlayed && !a.lines.empty()) {
            side.loss += uint64_t(std::max(0, cappedScore(best) - cappedScore(after)));
            const int loss =
                expectedScore(best, a.material) - expectedScore(after, found[i + 1].material);
            for (int k = 0; k < 3; ++k) {
                const Judgement& j = JUDGEMENTS[k];
                if (loss < j.loss) continue;
                ++side.marks[k];
                if (std::find(m.nags.begin(), m.nags.end(), j.nag) == m.nags.end())
                    m.nags.push_back(j.nag);
                Position p = at;
                comment += std::string(comment.empty() ? "" : " ") + OWN_MARK + " " + j.name +
                           ". " + moveToSan(p, a.lines[0].pv[0]) + " was best.";
                std::vector<PgnLine> better;
                for (size_t l = 0; l < a.lines.size(); ++l) {
                    if (a.lines[l].pv[0] == m.move || (l > 0 && a.lines[l].score <= after))
                        continue;
                    better.push_back(variationOf(at, a.lines[l], l == 0 ? "best" : "also better"));
                }
                m.variations.insert(m.variations.begin(), better.begin(), better.end());
                break;
            }
        }
        if (!comment.empty()) m.comments.insert(m.comments.begin(), comment);
    }
    const std::string annotator =
        std::string("Corvanth ") + VERSION_TEXT + " (" + s.limitsText + ")";
    std::string summary = std::string(OWN_MARK) + " reviewed by " + annotator + ".";
    for (int c = 0; c < 2; ++c) {
        const SideStats& st = stats[c];
        summary += std::string(c ? " Black: " : " White: ") + "average loss " + averageLoss(st) +
                   " cp, " + counted(st.marks[2], "inaccuracy", "inaccuracies") + ", " +
                   counted(st.marks[1], "mistake", "mistakes") + ", " +
                   counted(st.marks[0], "blunder", "blunders") + ".";
    }
    g.main.comments.insert(g.main.comments.begin(), summary);
    const std::string* previous = pgnTag(g, "Annotator");
    if (!previous || previous->empty() || startsWith(*previous, "Corvanth"))
        pgnSetTag(g, "Annotator", annotator);
    for (int c = 0; c < 2; ++c) {
        const std::string side = c ? "Black" : "White";
        pgnSetTag(g, (side + "ACPL").c_str(), averageLoss(stats[c]));
        pgnSetTag(g, (side + "Inaccuracies").c_str(), std::to_string(stats[c].marks[2]));
        pgnSetTag(g, (side + "Mistakes").c_str(), std::to_string(stats[c].marks[1]));
        pgnSetTag(g, (side + "Blunders").c_str(), std::to_string(stats[c].marks[0]));
    }
}

// Games go out in the order they came in, whichever job finished first.
struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<uint64_t, PgnGame>> todo;  // by input order, taken from the front
    std::map<uint64_t, std::string> done;
    bool ended = false;
    std::atomic<uint64_t> moves{0};
};

void workerRun(Queue& q, Worker& w, const Settings& s) {
    for (;;) {
        std::pair<uint64_t, PgnGame> job;
        {
            std::unique_lock<std::mutex> guard(q.lock);
            q.changed.wait(guard, [&] { return !q.todo.empty() || q.ended; });
            if (q.todo.empty()) return;
            job = std::move(q.todo.front());
            q.todo.erase(q.todo.begin());
        }
        const uint64_t movesBefore = w.moves;
        annotateGame(w, s, job.second);
        std::string text = pgnWrite(job.second);
        q.moves += w.moves - movesBefore;
        std::lock_guard<std::mutex> guard(q.lock);
        q.done.emplace(job.first, std::move(text));
        q.changed.notify_all();
    }
}

bool readFlag(int argc, char** argv, int& k, const char* name, long min, long max, long& value) {
    const char* text = nullptr;
    return flagValue("annotate", argc, argv, k, text) &&
           readNumber("annotate", name, text, min, max, value);
}

bool readShard(const char* text, long& shard, long& shards) {
    char* end = nullptr;
    shard = strtol(text, &end, 10);
    if (end == text || *end != '/') return false;
    const char* rest = end + 1;
    shards = strtol(rest, &end, 10);
    return end != rest && *end == '\0' && shards >= 1 && shards <= 1000000 && shard >= 1 &&
           shard <= shards;
}

std::string clockText(double seconds) {
    const long s = long(seconds + 0.5);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace

int runAnnotate(int argc, char** argv) {
    Settings s;
    for (int k = 0; k < argc; ++k) {
        const char* a = argv[k];
        bool ok = true;
        if (strcmp(a, "--depth") == 0) {
            ok = readFlag(argc, argv, k, a, 1, MAX_PLY - 1, s.depth);
        } else if (strcmp(a, "--nodes") == 0) {
            ok = readFlag(argc, argv, k, a, 1, 2147483647, s.nodes);
        } else if (strcmp(a, "--movetime") == 0) {
            ok = readFlag(argc, argv, k, a, 1, 86400000, s.movetime);
        } else if (strcmp(a, "--threads") == 0) {
            ok = readFlag(argc, argv, k, a, 1, MAX_THREADS, s.threads);
        } else if (strcmp(a, "--jobs") == 0) {
            ok = readFlag(argc, argv, k, a, 1, MAX_THREADS, s.jobs);
        } else if (strcmp(a, "--multipv") == 0) {
            ok = readFlag(argc, argv, k, a, 1, 16, s.multipv);
        } else if (strcmp(a, "--start-ply") == 0) {
            ok = readFlag(argc, argv, k, a, 1, 100000, s.startPly);
        } else if (strcmp(a, "--shard") == 0) {
            const char* text = nullptr;
            if (!flagValue("annotate", argc, argv, k, text)) return EXIT_USAGE;
            if (!readShard(text, s.shard, s.shards))
                return usageError(
                    "annotate",
                    std::string("--shard takes I/N with 1 <= I <= N, not '") + text + "'");
        } else if (strcmp(a, "-o") == 0) {
            const char* text = nullptr;
            if (!flagValue("annotate", argc, argv, k, text)) return EXIT_USAGE;
            s.output = text;
        } else if (strncmp(a, "--", 2) == 0) {
            return usageError("annotate", std::string("unknown flag ") + a);
        } else if (strchr(a, '=')) {
            s.assignments.push_back(argv[k]);
        } else if (!s.input) {
            s.input = a;
        } else {
            return usageError("annotate", std::string("unexpected argument ") + a);
        }
        if (!ok) return EXIT_USAGE;
    }
    if ((s.depth > 0) + (s.nodes > 0) + (s.movetime > 0) > 1)
        return usageError("annotate", "give one of --depth, --nodes and --movetime");
    if (!s.depth && !s.nodes && !s.movetime) s.nodes = 1000000;
    s.limitsText = s.depth   ? "depth " + std::to_string(s.depth)
                   : s.nodes ? "nodes " + std::to_string(s.nodes)
                             : "movetime " + std::to_string(s.movetime) + " ms";
    if (s.threads > 1) s.limitsText += ", threads " + std::to_string(s.threads);
    if (s.multipv > 1) s.limitsText += ", multipv " + std::to_string(s.multipv);

    std::vector<Worker> workers(size_t(s.jobs));
    for (Worker& w : workers) {
        w.engine = toolsEngine();
        EngineState& e = *w.engine;
        for (char* a : s.assignments) {
            if (!setOptionArgument("annotate", e, a)) return EXIT_USAGE;
            const std::string name(a, strchr(a, '='));
            if (name == "Threads" || name == "MultiPV")
                return usageError("annotate", "use --threads and --multipv, not " + name);
            const OptionRow* row = optionFind(name.c_str());
            // The tables are loaded once for all jobs, below.
            if (row->onChange && name != "SyzygyPath") row->onChange(e);
        }
        optionSet(e.options, "Threads", std::to_string(s.threads).c_str());
        optionSet(e.options, "MultiPV", std::to_string(s.multipv).c_str());
        // Every iteration's line, so that a short search still gives its better line whole.
        optionSet(e.options, "Early Lines", "true");
        optionsRead(e.options, e.params);
        engineSetThreads(e);
    }
    EngineState& main = *workers[0].engine;
    const std::string tablePath = optionText(main.options, "SyzygyPath");
    tbLoad(main.tb, tablePath);
    if (!optionTextEmpty(tablePath.c_str()) && main.tb.tables == 0)
        fprintf(stderr, "annotate: no endgame tables found in %s\n", tablePath.c_str());
    for (Worker& w : workers) w.tb = main.tb.tables > 0 ? &main.tb : nullptr;

    FILE* in = stdin;
    const bool fromFile = s.input && strcmp(s.input, "-") != 0;
    if (fromFile && !(in = fopen(s.input, "rb")))
        return inputError("annotate", std::string("cannot open ") + s.input);
    struct stat inStat {};
    const bool regular = fstat(fileno(in), &inStat) == 0 && S_ISREG(inStat.st_mode);
    FILE* out = stdout;
    if (s.output) {
        struct stat outStat {};
        if (stat(s.output, &outStat) == 0 && regular && outStat.st_dev == inStat.st_dev &&
            outStat.st_ino == inStat.st_ino)
            return usageError("annotate", std::string("-o ") + s.output + " is the input file");
        if (!(out = fopen(s.output, "wb")))
            return inputError("annotate", std::string("cannot write ") + s.output);
    }

    Queue q;
    std::vector<SystemThread> threads(workers.size());
    for (size_t j = 0; j < workers.size(); ++j) {
        Worker& w = workers[j];
        if (threadStart(threads[j], [&q, &w, &s] { workerRun(q, w, s); })) continue;
        // Nothing is read yet: the jobs that started end at once.
        {
            std::lock_guard<std::mutex> guard(q.lock);
            q.ended = true;
            q.changed.notify_all();
        }
        for (SystemThread& t : threads) threadJoin(t);
        if (fromFile) fclose(in);
        if (s.output) fclose(out);
        return inputError("annotate", "cannot start a thread for each job");
    }
    const bool progress = isatty(fileno(stderr));
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double lastProgress = 0;
    uint64_t queued = 0, written = 0, skipped = 0;
    bool writeFailed = false;
    // Writes what is ready in order; waits while `limit` or more games are out.
    auto drain = [&](uint64_t limit) {
        std::unique_lock<std::mutex> guard(q.lock);
        for (;;) {
            for (auto it = q.done.begin(); it != q.done.end() && it->first == written;
                 it = q.done.begin()) {
                if (fwrite(it->second.data(), 1, it->second.size(), out) != it->second.size())
                    writeFailed = true;
                q.done.erase(it);
                ++written;
            }
            if (progress && elapsed() - lastProgress >= 0.5) {
                lastProgress = elapsed();
                const double rate = double(q.moves.load()) / std::max(lastProgress, 1e-3);
                std::string left;
                if (regular && inStat.st_size > 0) {
                    const double part = double(ftell(in)) / double(inStat.st_size);
                    if (part > 0.001 && written > 0)
                        left = ", " + clockText(lastProgress / part - lastProgress) + " left";
                }
                fprintf(stderr, "\rannotate: %llu games, %.1f moves/s%s   ",
                        (unsigned long long)written, rate, left.c_str());
            }
            if (queued - written < limit) return;
            q.changed.wait_for(guard, std::chrono::milliseconds(200));
        }
    };

    PgnReader reader;
    reader.file = in;
    PgnRaw raw;
    while (pgnNext(reader, raw)) {
        if ((raw.number - 1) % uint64_t(s.shards) != uint64_t(s.shard - 1)) continue;
        PgnGame game;
        std::string error;
        if (!pgnRead(raw, game, error)) {
            if (progress) fprintf(stderr, "\n");
            fprintf(stderr, "annotate: %s skipped: %s\n", pgnDescribe(raw).c_str(), error.c_str());
            ++skipped;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(q.lock);
            q.todo.emplace_back(queued++, std::move(game));
            q.changed.notify_all();
        }
        // Games wait for the ones before them to be written: a window of many games a job
        // keeps the jobs busy past a long game.
        drain(32 * uint64_t(s.jobs));
    }
    const bool readFailed = ferror(in);
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.ended = true;
        q.changed.notify_all();
    }
    drain(1);
    for (SystemThread& t : threads) threadJoin(t);
    for (Worker& w : workers) poolResize(w.engine->pool, 0);
    if (progress) {
        const double seconds = elapsed();
        fprintf(stderr, "\rannotate: %llu games, %llu moves in %.1f s, %.1f moves/s\n",
                (unsigned long long)written, (unsigned long long)q.moves.load(), seconds,
                double(q.moves.load()) / std::max(seconds, 1e-3));
    }
    if (fromFile) fclose(in);
    if (fflush(out) != 0) writeFailed = true;
    if (s.output && fclose(out) != 0) writeFailed = true;
    if (readFailed)
        return inputError("annotate",
                          std::string("cannot read ") + (fromFile ? s.input : "the input"));
    if (writeFailed)
        return inputError("annotate",
                          std::string("cannot write ") + (s.output ? s.output : "the output"));
    if (skipped) {
        fprintf(stderr, "annotate: %llu game%s skipped (above)\n", (unsigned long long)skipped,
                skipped == 1 ? "" : "s");
        return EXIT_BAD_INPUT;
    }
    return EXIT_DONE;
}
