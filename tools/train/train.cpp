/*
 * Trains the perspective net with Adam on several threads and carries the run through checkpoints.
 * loadRecords splits packed records into training and validation data, which stay packed until a
 * loss needs them. trainRun advances a TrainState, filled by startState or loadCheckpoint, batch
 * by batch: the threads gather gradients over their parts of the batch, meet at a barrier, update
 * their parts of the parameters and meet again. Step, epoch, batch number and Adam's moments live
 * in that state, so a run can resume in mid-epoch. After an epoch the net is measured on the
 * validation data and written in quantised form.
 */
#include "train/train.h"

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <latch>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "platform/thread.h"

namespace {
// Seconds on the steady clock, which does not jump with the wall clock; only differences between
// two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Each xor-shift and odd multiplication can be undone, so different inputs give different outputs.
// It finishes the hash in inValidation and spreads neighbouring epoch numbers into unrelated seeds
// in epochOrder.
uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

// Decides from the record's bytes alone, so the split does not depend on file order or a random
// state, and identical records land on the same side.
bool inValidation(const uint8_t* record, double fraction) {
    if (fraction <= 0) return false;
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < RECORD_BYTES; i++) h = (h ^ record[i]) * 1099511628211ull;
    // The top 53 bits fill a double's mantissa exactly and scale to [0, 1), so a fraction of 1
    // takes every record.
    return double(mix64(h) >> 11) * 0x1.0p-53 < fraction;
}

// Appends to `train` and `val` and adds to `counts` without clearing them, so several files can be
// loaded in turn. After a read error the records taken so far remain.
bool loadRecords(const std::string& path, double valFraction, DataSet& train, DataSet& val,
                 LoadCounts& counts, std::string& error) {
    RecordReader reader;
    if (!recordReaderOpen(reader, path.c_str())) {
        error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> chunk(RECORD_BYTES << 15);
    Sample sample;
    size_t got;
    while ((got = recordRead(reader, chunk.data(), chunk.size() / RECORD_BYTES)) > 0) {
        for (size_t k = 0; k < got; k++) {
            const uint8_t* r = chunk.data() + k * RECORD_BYTES;
            counts.records++;
            // Decoded here just as a check: the packed bytes are what is stored, and users decode
            // them again.
            if (!readSample(r, sample)) {
                counts.rejected++;
                continue;
            }
            DataSet& to = inValidation(r, valFraction) ? val : train;
            to.bytes.insert(to.bytes.end(), r, r + RECORD_BYTES);
        }
    }
    // Asked before the close, while the stream still exists; a read of zero records alone does not
    // tell an error from the end of the file.
    bool readError = ferror(reader.file);
    // A file cut off by a stopped generator ends inside its last record, which is left out.
    if (reader.partialBytes) counts.partial++;
    recordReaderClose(reader);
    if (readError) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Finds the scale k at which sigmoid(score / k) best matches the game results in squared error,
// over an evenly spaced sample of the data.
float fitScale(const DataSet& data, size_t limit) {
    std::vector<std::pair<float, float>> points;
    // Both max calls guard against zero, as a divisor and as a step. The division rounds down, so
    // `limit` is approximate: 1000 records with limit 300 give stride 3 and 334 points.
    size_t stride = std::max<size_t>(1, data.count() / std::max<size_t>(limit, 1));
    Sample x;
    for (size_t i = 0; i < data.count(); i += stride)
        if (readSample(data.record(i), x)) points.push_back({float(x.score), 0.5f * x.result});
    if (points.empty()) return 400.0f;
    auto cost = [&](double k) {
        double sum = 0;
        for (auto [score, result] : points) {
            double d = 1.0 / (1.0 + std::exp(-score / k)) - result;
            sum += d * d;
        }
        return sum;
    };
    // Golden-section search: the cost has one minimum over the scales that make sense.
    double lo = 20, hi = 4000;
    // The inverse golden ratio, about 0.618: with it, one of the two inner points of an interval
    // is also an inner point of the shortened one, so each round needs only one new cost.
    const double r = (std::sqrt(5.0) - 1) / 2;
    double a = hi - r * (hi - lo), b = lo + r * (hi - lo), ca = cost(a), cb = cost(b);
    // The interval of 3980 shrinks by 0.618 a round and falls below 0.05 after 24 rounds; 60 is
    // only a backstop.
    for (int i = 0; i < 60 && hi - lo > 0.05; i++) {
        if (ca < cb) {
            // The order matters: the old `a` and its cost must move to `b` before `a` is computed
            // anew from the new `hi`.
            hi = b, b = a, cb = ca, a = hi - r * (hi - lo), ca = cost(a);
        } else {
            lo = a, a = b, ca = cb, b = lo + r * (hi - lo), cb = cost(b);
        }
    }
    return float((lo + hi) / 2);
}

// Adam's moments start at zero, which the bias correction in trainRun relies on together with step
// 0. trainCount is stored in checkpoints, but trainRun does not read it.
void startState(TrainState& st, const TrainConfig& config, uint64_t trainCount) {
    st.config = config;
    st.net = makeNet(config.hidden);
    initNet(st.net, config.seed);
    st.m.assign(st.net.p.size(), 0.0f);
    st.v.assign(st.net.p.size(), 0.0f);
    st.step = 0;
    st.epoch = 0;
    st.batchInEpoch = 0;
    st.trainCount = trainCount;
}

namespace {
// The checkpoint is this machine's own file, but written in one byte order all the same.
struct Writer {
    std::vector<uint8_t> b;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
    }
    // Low half first, matching Reader::u64.
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    // Copies the bit pattern, so a float comes back from a checkpoint exactly as it was.
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void floats(const std::vector<float>& v) {
        for (float x : v) f32(x);
    }
};

// Reads what Writer wrote. A read past the end clears `ok` for good and yields 0, so callers can
// read many fields and test once. It refers to the caller's bytes, which must outlive it.
struct Reader {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool ok = true;
    uint32_t u32() {
        if (at + 4 > b.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                     uint32_t(b[at + 3]) << 24;
        at += 4;
        return v;
    }
    uint64_t u64() {
        // A statement of its own, because the two reads within one expression could happen in
        // either order.
        uint64_t lo = u32();
        return lo | uint64_t(u32()) << 32;
    }
    float f32() {
        uint32_t u = u32();
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    void floats(std::vector<float>& v, size_t n) {
        v.resize(n);
        for (float& x : v) x = f32();
    }
};

constexpr uint32_t CHECKPOINT_VERSION = 1;
}  // namespace

// The order of these writes is the file format: loadCheckpoint must read the same fields in the
// same order, and a change to either calls for a new CHECKPOINT_VERSION. The thread count, output
// directory and save interval are not stored.
bool saveCheckpoint(const std::string& path, const TrainState& st, std::string& error) {
    Writer w;
    for (char c : std::string("CVTC")) w.b.push_back(uint8_t(c));
    w.u32(CHECKPOINT_VERSION);
    const TrainConfig& c = st.config;
    w.u32(uint32_t(c.hidden));
    w.u32(uint32_t(c.epochs));
    w.u32(uint32_t(c.batch));
    w.f32(c.lr);
    w.f32(c.lrEnd);
    w.u32(uint32_t(c.warmup));
    w.f32(c.wd);
    w.f32(c.lambda);
    w.f32(c.k);
    w.u64(c.seed);
    w.u64(st.step);
    w.u32(uint32_t(st.epoch));
    w.u64(st.batchInEpoch);
    w.u64(st.trainCount);
    w.floats(st.net.p);
    w.floats(st.m);
    w.floats(st.v);
    return writeWholeFile(path, w.b, error);
}

// Fills `st` as it reads, so after a failure the state may be half replaced and must not be used.
// Configuration fields that the file lacks keep the caller's values.
bool loadCheckpoint(const std::string& path, TrainState& st, std::string& error) {
    std::vector<uint8_t> b;
    if (!readWholeFile(path, b, error)) return false;
    Reader r{b};
    if (b.size() < 8 || memcmp(b.data(), "CVTC", 4) != 0) {
        error = path + " is not a trainer checkpoint";
        return false;
    }
    r.at = 4;
    if (r.u32() != CHECKPOINT_VERSION) {
        error = path + ": unknown checkpoint version";
        return false;
    }
    TrainConfig& c = st.config;
    c.hidden = int(r.u32());
    c.epochs = int(r.u32());
    c.batch = int(r.u32());
    c.lr = r.f32();
    c.lrEnd = r.f32();
    c.warmup = int(r.u32());
    c.wd = r.f32();
    c.lambda = r.f32();
    c.k = r.f32();
    c.seed = r.u64();
    st.step = r.u64();
    st.epoch = int(r.u32());
    st.batchInEpoch = r.u64();
    st.trainCount = r.u64();
    // Checked before makeNet, since the width decides how much memory is allocated.
    if (!r.ok || c.hidden < 1 || c.hidden > 4096) {
        error = path + ": damaged checkpoint";
        return false;
    }
    st.net = makeNet(c.hidden);
    size_t n = st.net.p.size();
    r.floats(st.net.p, n);
    r.floats(st.m, n);
    r.floats(st.v, n);
    // Bytes left over are refused as well as missing ones: the file must end exactly with the last
    // moment.
    if (!r.ok || r.at != b.size()) {
        error = path + ": damaged checkpoint (size)";
        return false;
    }
    return true;
}

// Mean loss over the data, 0 for an empty set. The divisor is the number of records, including one
// that fails to decode.
double evaluateLoss(const FloatNet& net, const DataSet& data, float k, float lambda, int threads) {
    if (data.count() == 0) return 0;
    threads = std::max(1, threads);
    std::vector<double> sums(threads, 0.0);
    auto share = [&](int t) {
        Scratch s(net.shape.hidden);
        Sample x;
        double sum = 0;
        // Neighbouring shares meet without gap or overlap: 10 records on 3 threads give 0-2, 3-5
        // and 6-9.
        for (size_t i = data.count() * t / threads; i < data.count() * (t + 1) / threads; i++)
            if (readSample(data.record(i), x))
                sum += sampleLoss(net, x, k, sampleTarget(x, k, lambda), s);
        sums[t] = sum;
    };
    // A share whose thread the system refuses is summed here: the loss comes out the same.
    std::vector<SystemThread> pool(threads);
    for (int t = 0; t < threads; t++)
        if (!threadStart(pool[t], [&share, t] { share(t); })) share(t);
    for (SystemThread& th : pool) threadJoin(th);
    return std::accumulate(sums.begin(), sums.end(), 0.0) / double(data.count());
}

// The loss of the stored search score used as the prediction, a yardstick for evaluateLoss with
// the same k and lambda.
double scoreLoss(const DataSet& data, float k, float lambda) {
    if (data.count() == 0) return 0;
    double sum = 0;
    Sample x;
    for (size_t i = 0; i < data.count(); i++)
        if (readSample(data.record(i), x)) {
            const double d = sigmoid(float(x.score) / k) - sampleTarget(x, k, lambda);
            sum += d * d;
        }
    return sum / double(data.count());
}

namespace {
// Linear warm-up, then a cosine fall. With warmup 100, step 0 uses lr / 100 and step 99 the full
// lr; the last steps approach lr * lrEnd, so lrEnd is a fraction of lr and not a rate itself.
float learningRate(const TrainConfig& c, uint64_t step, uint64_t total) {
    if (step < uint64_t(c.warmup)) return c.lr * float(step + 1) / float(c.warmup);
    // At least 1, so a run no longer than its warm-up does not divide by zero.
    double span = double(std::max<uint64_t>(1, total - std::min<uint64_t>(total, c.warmup)));
    double progress = std::min(1.0, double(step - c.warmup) / span);
    double cosine = 0.5 * (1 + std::cos(std::numbers::pi * progress));
    return float(c.lr * (c.lrEnd + (1 - c.lrEnd) * cosine));
}

// The epoch's order: the same for a seed and an epoch, so a resumed run sees the same batches.
void epochOrder(std::vector<uint32_t>& order, uint64_t seed, int epoch) {
    // Restarting from 0, 1, 2... makes the result independent of the previous epoch's order, which
    // a resumed run does not have.
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937_64 rng(mix64(seed * 0x9e3779b97f4a7c15ull + uint64_t(epoch)));
    // A Fisher-Yates shuffle written out, because the standard leaves open how std::shuffle uses
    // its generator, while mt19937_64 gives the same numbers everywhere.
    for (size_t i = order.size(); i > 1; i--) {
        size_t j = size_t(rng() % i);
        std::swap(order[i - 1], order[j]);
    }
}

void writeLog(FILE* log, FILE* file, const char* line) {
    if (log) {
        fputs(line, log);
        fflush(log);
    }
    if (file) {
        fputs(line, file);
        fflush(file);
    }
}
}  // namespace

// Runs from the position in `st` to the last epoch. `error` must come in empty, since the return
// value is whether it still is; a stop in mid-epoch also sets it and returns false.
bool trainRun(TrainState& st, const DataSet& train, const DataSet& val, FILE* log,
              const std::atomic<bool>* stop, std::vector<EpochReport>& reports,
              std::string& error) {
    const TrainConfig& cfg = st.config;
    const int threads = std::max(1, cfg.threads);
    const size_t batch = size_t(cfg.batch);
    // Only whole batches count: 1050 records in batches of 100 give 10 steps, and the 50 at the
    // end of the shuffled order sit out that epoch.
    const uint64_t perEpoch = train.count() / batch;
    if (perEpoch == 0) {
        error = "fewer training records (" + std::to_string(train.count()) + ") than one batch";
        return false;
    }
    // The shuffled order holds 32-bit record numbers.
    if (train.count() > UINT32_MAX) {
        error = "more than 4294967295 training records";
        return false;
    }
    const uint64_t totalSteps = perEpoch * uint64_t(cfg.epochs);
    const std::string checkpointPath = cfg.outDir + "/checkpoint.bin";
    // Append mode keeps the earlier lines when a run is resumed. From here on failures leave by
    // `break`, so that the file is closed at the end.
    FILE* logFile = fopen((cfg.outDir + "/log.txt").c_str(), "a");
    if (!logFile) {
        error = "cannot write " + cfg.outDir + "/log.txt: " + strerror(errno);
        return false;
    }
    const size_t total = st.net.p.size();
    // One full gradient per thread, so the backward passes need no locks.
    std::vector<std::vector<float>> grads(threads, std::vector<float>(total, 0.0f));
    std::vector<uint32_t> order(train.count());
    std::vector<double> lossSums(threads);
    const NetShape sh = st.net.shape;

    // Shared between the phases of a batch; written only by the barrier's completion step,
    // which runs while every thread waits.
    float lr = 0;
    bool stopping = false, saveFailed = false;
    double lastSave = now(), lastPrint = now(), epochStart = 0;
    uint64_t epochFirstBatch = 0;
    int phase = 0;
    char line[512];

    // Runs at both barriers of a batch. The first call only flips `phase`; the second, after the
    // update, counts the step and may save. As all threads are waiting then, the parameters,
    // moments and counters in a checkpoint belong to the same step.
    auto completion = [&]() noexcept {
        if (phase == 0) {
            phase = 1;
            return;
        }
        phase = 0;
        st.step++;
        st.batchInEpoch++;
        lr = learningRate(cfg, st.step, totalSteps);
        double t = now();
        if (stop && stop->load()) stopping = true;
        if (stopping || t - lastSave > cfg.saveMinutes * 60) {
            std::string e;
            if (!saveCheckpoint(checkpointPath, st, e)) {
                saveFailed = true;
                stopping = true;
                error = e;
            }
            lastSave = t;
        }
        if (t - lastPrint > 10 && log) {
            // Counts from where this run entered the epoch, as lossSums does; batches done before
            // a resume are in neither.
            double seen = double(st.batchInEpoch - epochFirstBatch) * double(batch);
            double loss = std::accumulate(lossSums.begin(), lossSums.end(), 0.0) / seen;
            fprintf(log, "epoch %d batch %llu/%llu loss %.6f lr %.6f %.0f pos/s\n", st.epoch + 1,
                    (unsigned long long)st.batchInEpoch, (unsigned long long)perEpoch, loss, lr,
                    seen / (t - epochStart));
            fflush(log);
            lastPrint = t;
        }
    };
    const float k = cfg.k, lambda = cfg.lambda;

    while (st.epoch < cfg.epochs && !stopping) {
        epochOrder(order, cfg.seed, st.epoch);
        epochStart = now();
        epochFirstBatch = st.batchInEpoch;
        std::fill(lossSums.begin(), lossSums.end(), 0.0);
        // Sets the rate for the first batch after a resume; the completion step sets it for the
        // batches that follow.
        lr = learningRate(cfg, st.step, totalSteps);
        std::barrier sync(threads, completion);
        auto worker = [&](int t) {
            Scratch s(sh.hidden);
            Sample x;
            float* grad = grads[t].data();
            // The thread's share of the parameters in the update, in whole cache lines.
            size_t from = (total * t / threads) & ~size_t(15),
                   to = (total * (t + 1) / threads) & ~size_t(15);
            if (t == threads - 1) to = total;
            const float beta1 = 0.9f, beta2 = 0.999f, eps = 1e-8f;
            // batchInEpoch changes only in the completion step, so all threads see the same value
            // and leave after the same batch. If one left early, the others would wait at the
            // barrier for ever.
            while (st.batchInEpoch < perEpoch) {
                const size_t base = size_t(st.batchInEpoch) * batch;
                double loss = 0;
                for (size_t i = base + batch * t / threads; i < base + batch * (t + 1) / threads;
                     i++) {
                    if (!readSample(train.record(order[i]), x)) continue;
                    // Each gradient is weighted by 1 / batch, so the sum over all threads is
                    // already the batch mean.
                    loss += sampleLoss(st.net, x, k, sampleTarget(x, k, lambda), s, grad,
                                       1.0f / float(batch));
                }
                lossSums[t] += loss;
                // Every gradient must be complete before any thread starts to add them up.
                sync.arrive_and_wait();
                // Undoes the pull of the zero start: at step 0, m is 0.1 g and c1 is 10. The + 1
                // is there because the step is counted only after the update.
                const float c1 = 1.0f / (1.0f - std::pow(beta1, float(st.step + 1)));
                const float c2 = 1.0f / (1.0f - std::pow(beta2, float(st.step + 1)));
                float* p = st.net.p.data();
                float* m = st.m.data();
                float* v = st.v.data();
                // A thread reads and clears its own range in all the gradient buffers, so no two
                // threads touch the same element and the buffers are zero for the next batch.
                for (size_t j = from; j < to; j++) {
                    float g = 0;
                    for (int u = 0; u < threads; u++) {
                        g += grads[u][j];
                        grads[u][j] = 0;
                    }
                    m[j] = beta1 * m[j] + (1 - beta1) * g;
                    v[j] = beta2 * v[j] + (1 - beta2) * g * g;
                    float w = p[j];
                    bool bias = (j >= sh.b1() && j < sh.w2()) || j == sh.b2();
                    // Weight decay is added beside the Adam term, not to the gradient, so it
                    // escapes the scaling by v; biases are not decayed.
                    w -= lr *
                         ((m[j] * c1) / (std::sqrt(v[j] * c2) + eps) + (bias ? 0.0f : cfg.wd * w));
                    // b2 is exempt from the clip: it is quantised to 32 bits, not 16.
                    if (j != sh.b2()) w = std::clamp(w, -WEIGHT_CLIP, WEIGHT_CLIP);
                    p[j] = w;
                }
                // The next forward pass reads all parameters, so every range must be written
                // first.
                sync.arrive_and_wait();
                if (stopping) break;
            }
        };
        // Every thread of the barrier must run, so none begins before all have started.
        std::vector<SystemThread> pool(threads);
        std::latch started(1);
        bool startFailed = false;
        for (int t = 1; t < threads && !startFailed; t++)
            startFailed = !threadStart(pool[t], [&, t] {
                // The latch also publishes startFailed. If a thread is missing, those already
                // started return without touching the barrier, which would never fill.
                started.wait();
                if (!startFailed) worker(t);
            });
        started.count_down();
        if (!startFailed) worker(0);
        for (SystemThread& th : pool) threadJoin(th);
        if (startFailed) {
            error = "cannot start " + std::to_string(threads) + " threads";
            break;
        }
        if (saveFailed) break;
        // A stop on the epoch's last batch passes this test, so the finished epoch still gets its
        // report, checkpoint and net.
        if (stopping && st.batchInEpoch < perEpoch) {
            error = "stopped in epoch " + std::to_string(st.epoch + 1) + " at batch " +
                    std::to_string(st.batchInEpoch) + "; checkpoint saved";
            break;
        }

        double seconds = now() - epochStart;
        double seen = double(perEpoch - epochFirstBatch) * double(batch);
        EpochReport rep;
        rep.epoch = st.epoch + 1;
        rep.trainLoss = std::accumulate(lossSums.begin(), lossSums.end(), 0.0) / seen;
        rep.valLoss = evaluateLoss(st.net, val, k, lambda, threads);
        // Lambda 0 leaves the game result as the whole target, so this figure can be compared
        // between runs with different lambda but the same k and data.
        rep.valResultLoss = evaluateLoss(st.net, val, k, 0.0f, threads);
        rep.seconds = seconds;
        rep.positionsPerSecond = seen / seconds;
        reports.push_back(rep);
        // Advanced before the save, so that a resume begins the next epoch instead of repeating
        // this one.
        st.epoch++;
        st.batchInEpoch = 0;
        if (!saveCheckpoint(checkpointPath, st, error)) break;
        std::string netPath = cfg.outDir + "/epoch-" + std::to_string(st.epoch) + ".nnue";
        if (!writeNetFile(netPath, quantise(st.net), error)) break;
        lastSave = now();
        snprintf(line, sizeof line,
                 "epoch %d/%d train %.6f val %.6f val-result %.6f lr %.6f time %.1f s %.0f pos/s\n",
                 rep.epoch, cfg.epochs, rep.trainLoss, rep.valLoss, rep.valResultLoss, lr,
                 rep.seconds, rep.positionsPerSecond);
        writeLog(log, logFile, line);
    }
    fclose(logFile);
    return error.empty();
}
