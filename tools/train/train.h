// Training of the float net on records in memory: data loading with a held-out validation
// share, the fitted score scale, AdamW with warm-up and cosine decay, threads over each batch,
// resumable checkpoints.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "train/net.h"

// Records kept as they are in the files, 32 bytes each: the whole set costs its file size once.
struct DataSet {
    std::vector<uint8_t> bytes;
    size_t count() const { return bytes.size() / RECORD_BYTES; }
    const uint8_t* record(size_t i) const { return bytes.data() + i * RECORD_BYTES; }
};

struct LoadCounts {
    size_t records = 0;   // whole records read
    size_t rejected = 0;  // records readSample refused
    size_t partial = 0;   // files that ended inside a record
};

// True when the record belongs to the validation share: decided by a hash of its bytes, so the
// same position with the same labels always lands on the same side, whatever the file order.
bool inValidation(const uint8_t* record, double fraction);

// Appends the valid records of `path` to train, or to val when inValidation says so (val may be
// the same set as train when nothing is held out).
bool loadRecords(const std::string& path, double valFraction, DataSet& train, DataSet& val,
                 LoadCounts& counts, std::string& error);

// The k that makes sigmoid(score / k) the best predictor (least squares) of result / 2 on up to
// `limit` records spread over the set.
float fitScale(const DataSet& data, size_t limit = 2000000);

struct TrainConfig {
    int hidden = 256;
    int epochs = 10;
    int batch = 16384;
    float lr = 0.001f;    // peak rate, reached after the warm-up
    float lrEnd = 0.01f;  // the cosine ends at lr * lrEnd
    int warmup = 200;     // batches of linear warm-up
    float wd = 0.01f;     // decoupled weight decay of W1 and W2
    float lambda = 0.7f;  // share of the search score in the target
    float k = 0.0f;       // score scale; 0 fits it on the training set
    int threads = 1;
    uint64_t seed = 1;
    double saveMinutes = 10;  // a checkpoint at least this often, besides every epoch's end
    std::string outDir;       // checkpoint, per-epoch nets and log
};

// Everything a stopped run needs to go on: weights, optimiser moments, where it stood.
struct TrainState {
    TrainConfig config;
    FloatNet net;
    std::vector<float> m, v;  // AdamW moments
    uint64_t step = 0;        // batches done in all
    int epoch = 0;            // epochs completed
    uint64_t batchInEpoch = 0;
    uint64_t trainCount = 0;  // training records of the run, checked on resume
};

void startState(TrainState& st, const TrainConfig& config, uint64_t trainCount);
bool saveCheckpoint(const std::string& path, const TrainState& st, std::string& error);
bool loadCheckpoint(const std::string& path, TrainState& st, std::string& error);

struct EpochReport {
    int epoch;
    double trainLoss;
    double valLoss;        // the training target
    double valResultLoss;  // against the game results alone, comparable across lambdas
    double seconds;
    double positionsPerSecond;
};

// Mean loss of the net on a set against the target with the given lambda.
double evaluateLoss(const FloatNet& net, const DataSet& data, float k, float lambda, int threads);
// The same loss for sigmoid(score / k) in place of the net: what copying the search would score.
double scoreLoss(const DataSet& data, float k, float lambda);

// Runs the epochs from where st stands to st.config.epochs; writes the checkpoint and
// DIR/epoch-E.nnue after each epoch, a line per epoch to `log` and to DIR/log.txt. Returns false
// with `error` when a file cannot be written, or when `stop` was raised (checkpoint saved).
bool trainRun(TrainState& st, const DataSet& train, const DataSet& val, FILE* log,
              const std::atomic<bool>* stop, std::vector<EpochReport>& reports, std::string& error);
