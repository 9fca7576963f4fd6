/*
 * Reads a network file into memory and defines what a valid one is. The hidden size fixes the
 * architecture text, its hash and the exact file length, and the loader checks the header against
 * all of these before it allocates. Weights are filled into a fresh Network that replaces the
 * caller's at the very end, so a failed load leaves the old one in use.
 */
#include "nnue/network.h"

#include <cstdio>
#include <cstring>

namespace {

// The four-byte mark and five 32-bit fields: version, inputs, hidden size, outputs and hash.
constexpr size_t HEADER_SIZE = 24;

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t readI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

void say(std::string* why, const std::string& text) {
    if (why) *why = text;
}

}  // namespace

std::string netArchText(int hidden) {
    return "corvanth-nnue 768->" + std::to_string(hidden) + "*2->1 screlu 255 64 400";
}

// FNV-1a over the architecture text, so changing a single character there makes existing files
// fail the hash check.
uint32_t netArchHash(int hidden) {
    uint32_t h = 2166136261u;
    for (char c : netArchText(hidden)) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

size_t nnueFileSize(int hidden) {
    const size_t n = size_t(hidden);
    // Two bytes per weight, and four for the output bias at the end. With 768 inputs and n = 256
    // that is 24 + 2 * 197376 + 4 = 394780.
    return HEADER_SIZE + 2 * (NNUE_INPUTS * n + n + 2 * n) + 4;
}

void netAllocate(Network& net, int hidden) {
    const size_t lanes = size_t(NNUE_INPUTS + 3) * size_t(hidden);
    net.hidden = hidden;
    // Rounded up to whole blocks of 32 lanes.
    net.store.assign((lanes + 31) / 32, NnueBlock{});
    net.outBias = 0;
    net.archHash = netArchHash(hidden);
    net.kernels = nnueKernelsBest();
}

NetError netLoad(Network& net, const uint8_t* data, size_t size, std::string* why) {
    // The mark is judged first, so a short file of another kind is reported as such.
    if (size >= 4 && memcmp(data, "CVNN", 4) != 0) {
        say(why, "not a network file (no CVNN mark)");
        return NetError::Magic;
    }
    if (size < HEADER_SIZE) {
        say(why, std::to_string(size) + " bytes, too short for a network");
        return NetError::Size;
    }
    const uint32_t version = readU32(data + 4);
    if (version != NNUE_VERSION) {
        say(why, "format version " + std::to_string(version) + ", this engine reads " +
                     std::to_string(NNUE_VERSION));
        return NetError::Version;
    }
    const uint32_t inputs = readU32(data + 8), hidden = readU32(data + 12),
                   outputs = readU32(data + 16), hash = readU32(data + 20);
    if (inputs != NNUE_INPUTS || outputs != 1) {
        say(why, std::to_string(inputs) + " inputs and " + std::to_string(outputs) +
                     " outputs, not 768 and 1");
        return NetError::Shape;
    }
    if (hidden == 0 || hidden > NNUE_MAX_HIDDEN || hidden % NNUE_HIDDEN_STEP != 0) {
        say(why, "hidden size " + std::to_string(hidden) + ", not a multiple of " +
                     std::to_string(NNUE_HIDDEN_STEP) + " up to " +
                     std::to_string(NNUE_MAX_HIDDEN));
        return NetError::Hidden;
    }
    if (hash != netArchHash(int(hidden))) {
        say(why, "architecture hash " + std::to_string(hash) + ", not the " +
                     std::to_string(netArchHash(int(hidden))) + " of '" + netArchText(int(hidden)) +
                     "'");
        return NetError::Hash;
    }
    if (size != nnueFileSize(int(hidden))) {
        say(why, std::to_string(size) + " bytes, not the " +
                     std::to_string(nnueFileSize(int(hidden))) + " of a hidden size of " +
                     std::to_string(hidden));
        return NetError::Size;
    }
    Network loaded;
    netAllocate(loaded, int(hidden));
    // W1, B1 and W2 lie in the file in the order of the store.
    const size_t count = size_t(NNUE_INPUTS + 3) * hidden;
    const uint8_t* p = data + HEADER_SIZE;
    int16_t* lanes = loaded.w1();
    for (size_t k = 0; k < count; ++k, p += 2) lanes[k] = readI16(p);
    // The loop has left p on the last four bytes.
    loaded.outBias = int32_t(readU32(p));
    net = std::move(loaded);
    return NetError::None;
}

NetError netLoadFile(Network& net, const char* path, std::string* why) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        say(why, std::string("cannot open ") + path);
        return NetError::Unreadable;
    }
    // Read to the end: the size check is the loader's, on exactly what the file holds.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Already longer than the largest valid network, so the loader will refuse it; reading on
        // would only use memory.
        if (bytes.size() > nnueFileSize(NNUE_MAX_HIDDEN)) break;
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = ferror(f);
    fclose(f);
    if (failed) {
        say(why, std::string("cannot read ") + path);
        return NetError::Unreadable;
    }
    return netLoad(net, bytes.data(), bytes.size(), why);
}
