// corvanth-train: learns the evaluation network from self-play records and exports it.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/thread.h"
#include "train/train.h"

namespace {
// Set by the signal handler and handed to trainRun by address, so that SIGINT or SIGTERM reaches
// the training as a request instead of killing the process.
std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested.store(true); }

const char* const USAGE =
    "usage: corvanth-train [OPTIONS] FILE...\n"
    "Trains the 768 -> N x 2 -> 1 network on training records (32-byte records, any number of\n"
    "files) and writes DIR/checkpoint.bin, DIR/epoch-E.nnue and DIR/log.txt.\n"
    "  --out DIR           folder of the run (required)\n"
    "  --resume            go on from DIR/checkpoint.bin (same data)\n"
    "  --export FILE       write the final net there too; without FILEs, export the checkpoint\n"
    "  --hidden N          neurons per perspective (256)\n"
    "  --epochs E          epochs in all, counting those done before a resume (10)\n"
    "  --batch B           positions per batch (16384)\n"
    "  --lr X              peak learning rate (0.001), after --warmup batches (200)\n"
    "  --lr-end X          the cosine decay ends at lr * X (0.01)\n"
    "  --wd X              AdamW weight decay (0.01)\n"
    "  --lambda X          share of the search score in the target, the rest the result (0.7)\n"
    "  --k X               score scale of the sigmoid (default: fitted on the data)\n"
    "  --threads T         threads (1)\n"
    "  --val-fraction F    share held out for validation by a hash of each record (0.02)\n"
    "  --val FILE          validation records from FILE instead (repeatable)\n"
    "  --seed S            initial weights and shuffles (1)\n"
    "  --save-minutes M    checkpoint at least this often within an epoch (10)\n";

int usage(const std::string& message) {
    fprintf(stderr, "corvanth-train: %s\n%s", message.c_str(), USAGE);
    return 2;
}

// Accepts text only when strtod consumes all of it: the empty string, trailing characters as in
// "12x" and an overflow flagged in errno fail. The range test is a negated "inside" so that NaN,
// for which both comparisons are false, is refused too. On failure out keeps its old value.
bool number(const char* text, double min, double max, double& out) {
    char* end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (!*text || *end || errno || !(v >= min && v <= max)) return false;
    out = v;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    TrainConfig cfg;
    std::vector<std::string> files, valFiles;
    std::string exportPath;
    bool resume = false;
    double valFraction = 0.02;
    // Flags given on the command line; on a resume they override the checkpoint's settings.
    std::vector<std::string> given;
    auto was = [&](const char* flag) {
        for (auto& g : given)
            if (g == flag) return true;
        return false;
    };
    struct Flag {
        const char* name;
        double min, max;
        double* out;
    };
    // Numeric options are parsed as doubles, so one table and one parser serve them all; narrowing
    // to int, float or uint64_t comes after the checks. A k of 0 means "not given", a value --k
    // itself cannot take because its range starts at 1.
    double hidden = cfg.hidden, epochs = cfg.epochs, batch = cfg.batch, lr = cfg.lr,
           lrEnd = cfg.lrEnd, warmup = cfg.warmup, wd = cfg.wd, lambda = cfg.lambda, k = 0,
           threads = cfg.threads, seed = double(cfg.seed), saveMinutes = cfg.saveMinutes;
    // Both ends of a range are allowed. The seed's limit of 9e15 lies below 2^53 (about 9.007e15),
    // up to which a double holds each whole number exactly.
    const Flag flags[] = {
        {"--hidden", 1, 1024, &hidden},
        {"--epochs", 1, 100000, &epochs},
        {"--batch", 1, 1 << 24, &batch},
        {"--lr", 0, 1, &lr},
        {"--lr-end", 0, 1, &lrEnd},
        {"--warmup", 0, 1e9, &warmup},
        {"--wd", 0, 1, &wd},
        {"--lambda", 0, 1, &lambda},
        {"--k", 1, 1e5, &k},
        {"--threads", 1, MAX_THREADS, &threads},
        {"--val-fraction", 0, 0.5, &valFraction},
        {"--seed", 0, 9e15, &seed},
        {"--save-minutes", 0, 1e6, &saveMinutes},
    };
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        if (a == "--resume") {
            resume = true;
            continue;
        }
        // Only a leading "--" makes a flag, so an argument such as "-x" is taken as a data file.
        if (a.rfind("--", 0) != 0) {
            files.push_back(a);
            continue;
        }
        if (i + 1 >= argc) return usage(a + " needs a value");
        const char* value = argv[++i];
        if (a == "--out") {
            cfg.outDir = value;
        } else if (a == "--export") {
            exportPath = value;
        } else if (a == "--val") {
            valFiles.push_back(value);
        } else {
            const Flag* f = nullptr;
            for (const Flag& g : flags)
                if (a == g.name) f = &g;
            if (!f) return usage("unknown flag " + a);
            if (!number(value, f->min, f->max, *f->out))
                return usage(a + " takes a number from " + std::to_string(f->min) + " to " +
                             std::to_string(f->max) + ", not '" + value + "'");
        }
        given.push_back(a);
    }
    if (cfg.outDir.empty()) return usage("--out DIR is required");
    // The cast drops any fraction, so 2.5 becomes 2 and is refused. The table's ranges have
    // already kept the values well within int64_t, where the cast is defined. --save-minutes is
    // not in the list and may be fractional.
    for (double* whole : {&hidden, &epochs, &batch, &warmup, &threads, &seed})
        if (*whole != double(int64_t(*whole))) return usage("a count must be a whole number");

    TrainState st;
    const std::string checkpointPath = cfg.outDir + "/checkpoint.bin";
    std::string error;
    if (resume) {
        if (!loadCheckpoint(checkpointPath, st, error)) {
            fprintf(stderr, "corvanth-train: %s\n", error.c_str());
            return 1;
        }
        // Settings that shape the net, its batches or its target stay the checkpoint's.
        if ((was("--hidden") && int(hidden) != st.config.hidden) ||
            (was("--batch") && int(batch) != st.config.batch) ||
            (was("--seed") && uint64_t(seed) != st.config.seed) ||
            (was("--k") && float(k) != st.config.k))
            return usage("--hidden, --batch, --seed and --k cannot change on a resume");
        // Without the flag the checkpoint's value stands; taking the variable unconditionally
        // would put the default back. A run started with --epochs 30 and resumed without the flag
        // still aims for 30.
        if (was("--epochs")) st.config.epochs = int(epochs);
        if (was("--lr")) st.config.lr = float(lr);
        if (was("--lr-end")) st.config.lrEnd = float(lrEnd);
        if (was("--warmup")) st.config.warmup = int(warmup);
        if (was("--wd")) st.config.wd = float(wd);
        if (was("--lambda")) st.config.lambda = float(lambda);
        // Threads, save interval and folder belong to this invocation: they come from the command
        // line or its defaults, whatever the checkpoint holds.
        st.config.threads = int(threads);
        st.config.saveMinutes = saveMinutes;
        st.config.outDir = cfg.outDir;
        // With --resume, no data files means export only: the checkpoint's net is quantised and
        // written, and no training takes place.
        if (files.empty()) {
            if (exportPath.empty()) return usage("no data FILE given");
            if (!writeNetFile(exportPath, quantise(st.net), error)) {
                fprintf(stderr, "corvanth-train: %s\n", error.c_str());
                return 1;
            }
            printf("exported the checkpoint's net (epoch %d, step %llu) to %s\n", st.epoch,
                   (unsigned long long)st.step, exportPath.c_str());
            return 0;
        }
    } else {
        if (files.empty()) return usage("no data FILE given");
        cfg.hidden = int(hidden);
        cfg.epochs = int(epochs);
        cfg.batch = int(batch);
        cfg.lr = float(lr);
        cfg.lrEnd = float(lrEnd);
        cfg.warmup = int(warmup);
        cfg.wd = float(wd);
        cfg.lambda = float(lambda);
        cfg.k = float(k);
        cfg.threads = int(threads);
        cfg.seed = uint64_t(seed);
        cfg.saveMinutes = saveMinutes;
        struct stat info;
        // A fresh run refuses a folder that already holds a checkpoint, so forgetting --resume
        // does not start over on top of an earlier run.
        if (stat(cfg.outDir.c_str(), &info) == 0 && stat(checkpointPath.c_str(), &info) == 0)
            return usage(cfg.outDir + " holds a checkpoint: --resume it or choose another --out");
        if (mkdir(cfg.outDir.c_str(), 0777) != 0 && errno != EEXIST) {
            fprintf(stderr, "corvanth-train: cannot create %s: %s\n", cfg.outDir.c_str(),
                    strerror(errno));
            return 1;
        }
    }

    DataSet train, val;
    LoadCounts counts;
    // One allocation for the whole set: growing it file by file would copy it, and for a moment
    // hold it twice.
    size_t bytes = 0;
    for (const std::string& f : files) {
        struct stat info;
        if (stat(f.c_str(), &info) == 0) bytes += size_t(info.st_size);
    }
    train.bytes.reserve(bytes);
    // With --val files the held-out fraction is 0, so the training files are not split as well.
    for (const std::string& f : files)
        if (!loadRecords(f, valFiles.empty() ? valFraction : 0.0, train, val, counts, error)) {
            fprintf(stderr, "corvanth-train: %s\n", error.c_str());
            return 1;
        }
    // val is passed as both destinations, so the records end up there whichever way a split would
    // send them.
    for (const std::string& f : valFiles)
        if (!loadRecords(f, 1.0, val, val, counts, error)) {
            fprintf(stderr, "corvanth-train: %s\n", error.c_str());
            return 1;
        }
    printf(
        "data: %zu files, %zu records, %zu refused, %zu cut off at the end; %zu train, %zu "
        "validation\n",
        files.size() + valFiles.size(), counts.records, counts.rejected, counts.partial,
        train.count(), val.count());
    if (resume) {
        // A position within an epoch means nothing once the size of the set has changed, so a
        // half-done epoch restarts at batch 0. st.epoch counts finished epochs: with 3 done the
        // message names epoch 4.
        if (st.trainCount != train.count() && st.batchInEpoch > 0) {
            printf(
                "the training set differs from the checkpoint's (%llu records): epoch %d "
                "starts again\n",
                (unsigned long long)st.trainCount, st.epoch + 1);
            st.batchInEpoch = 0;
        }
        st.trainCount = train.count();
    } else {
        // The scale has to be fitted before startState, which takes cfg into the state; from there
        // on main reads st.config. The fit uses the training set alone, and a resume skips it
        // because the checkpoint carries its own k.
        if (cfg.k == 0) cfg.k = fitScale(train);
        startState(st, cfg, train.count());
    }
    // The settings are read from the state, not from cfg: after a resume cfg has only its folder
    // set and the other fields are still defaults.
    const TrainConfig& c = st.config;
    printf(
        "net 768 -> %d x 2 -> 1; K %.1f, lambda %.3f, epochs %d (%d done), batch %d, lr %g -> "
        "%g, warm-up %d, wd %g, threads %d, seed %llu\n",
        c.hidden, c.k, c.lambda, c.epochs, st.epoch, c.batch, c.lr, c.lr * c.lrEnd, c.warmup, c.wd,
        c.threads, (unsigned long long)c.seed);
    // A yardstick for the net's validation loss: what the stored search scores reach by
    // themselves, first against the mixed target, then with lambda 0, where the target is the game
    // result alone.
    if (val.count())
        printf("validation: the search score itself scores %.6f, against the results alone %.6f\n",
               scoreLoss(val, c.k, c.lambda), scoreLoss(val, c.k, 0.0f));
    // stdout is fully buffered when it goes to a file or pipe; the flush shows the settings before
    // the long run begins.
    fflush(stdout);

    // The handlers go in just before training, so during loading Ctrl-C still ends the program at
    // once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::vector<EpochReport> reports;
    bool ok = trainRun(st, train, val, stdout, &stopRequested, reports, error);
    if (!ok) {
        fprintf(stderr, "corvanth-train: %s\n", error.c_str());
        return 1;
    }
    if (!exportPath.empty()) {
        if (!writeNetFile(exportPath, quantise(st.net), error)) {
            fprintf(stderr, "corvanth-train: %s\n", error.c_str());
            return 1;
        }
        printf("exported %s\n", exportPath.c_str());
    }
    return 0;
}
