// Start-up tables: attacks, rays, line tables behind the slider lookups, placement values.
#include "board/tables.h"

#include <cstdlib>
#include <cstring>

// Builds the lookup tables that give attacks, rays and pawn steps for each square. boardInit runs
// the stages in order of need: the diagonal masks feed the index folds, these address the line
// tables, the line tables supply the sets of the rook and bishop tables, and those give the
// empty-board lines at the end. Each stage reads what the one before it wrote, so the stages can't
// be reordered. The state is global and is written without locking, so boardInit must finish
// before other threads read it.
Bitboard diagonalMask[64];
Bitboard antiDiagonalMask[64];
Bitboard knightAttacks[64];
Bitboard kingAttacks[64];
Bitboard pawnAttacks[64][2];
Bitboard pawnPush[64][2];
Bitboard pawnDoublePush[64][2];
// Every index fold yields at most seven bits, hence 128 entries. The whole array takes 2 * 4 * 64
// * 128 * 8 bytes, or 512 KB.
Bitboard lineAttacks[2][4][64][128];
// The step that leads from the first square towards the second, or 0 when they are the same square
// or share no line.
int8_t lineStep[64][64];
Bitboard rays[8][64];
Bitboard between[64][64];
Bitboard fileMask[64];
// boardInit touches neither this table nor materialWeight, so rebuilding the attack tables keeps
// the values the evaluation put there.
PsqValue psqTable[2][8][64];
int32_t materialWeight[8];
Bitboard rookLines[64];
Bitboard bishopLines[64];
SliderTable rookTables[64];
SliderTable bishopTables[64];

namespace {
// The diagonal masks the slider index folds read.
void fillSquareMasks() {
    // The square itself is part of both its masks. Its occupancy therefore enters the diagonal
    // indexes, and buildLineTable must fill entries with it empty and with it occupied.
    for (int s = 0; s < 64; ++s) {
        diagonalMask[s] = antiDiagonalMask[s] = bit(s);
        int f = fileOf(s), r = rankOf(s);
        for (int d = 1; d < 8; ++d) {
            if (f + d < 8 && r + d < 8) diagonalMask[s] |= bit(s + 9 * d);
            if (f - d >= 0 && r - d >= 0) diagonalMask[s] |= bit(s - 9 * d);
            if (f - d >= 0 && r + d < 8) antiDiagonalMask[s] |= bit(s + 7 * d);
            if (f + d < 8 && r - d >= 0) antiDiagonalMask[s] |= bit(s - 7 * d);
        }
    }
}

// One step along a line: valid when on the board and not across the a/h edge.
bool stepOk(int from, int to) {
    // Two files is the widest knight step, while a step that wraps lands at least six files away:
    // h1 + 10 is b3 and is refused. The range test comes first, so fileOf never sees a square off
    // the board.
    return to >= 0 && to < 64 && std::abs(fileOf(to) - fileOf(from)) <= 2;
}

// A ray walk stops on leaving the board or wrapping between files a and h.
bool rayStepOk(int from, int to) {
    return to >= 0 && to < 64 && std::abs(fileOf(to) - fileOf(from)) <= 1;
}

// The two directions of each line kind: rank, file, diagonal (a1-h8), anti-diagonal (h1-a8).
constexpr int lineDirections[4][2] = {{1, -1}, {8, -8}, {9, -9}, {7, -7}};

// Calls the same folds as the lookups in the header, so a table is written and read by one
// formula.
int lineIndex(int line, int s, Bitboard occ) {
    switch (line) {
    case 0: return lineindex::rank(s, occ);
    case 1: return lineindex::file(s, occ);
    case 2: return lineindex::diagonal(s, occ);
    default: return lineindex::antiDiagonal(s, occ);
    }
}

// Fills lineAttacks[0 and 1][line] for every square. Subsets that share an index overwrite
// each other; the last one written has every unrepresented square occupied.
void buildLineTable(int line) {
    for (int s = 0; s < 64; ++s) {
        // The line includes s itself and has at most eight squares, which is the size of squares[]
        // and limits the loop to 256 subsets.
        Bitboard mask = bit(s);
        for (int d : lineDirections[line])
            for (int q = s; rayStepOk(q, q + d); q += d) mask |= bit(q + d);
        int squares[8];
        int n = 0;
        for (Bitboard b = mask; b;) squares[n++] = popLsb(b);
        for (int k = 0; k < (1 << n); ++k) {
            Bitboard o = 0;
            for (int j = 0; j < n; ++j)
                if (k & (1 << j)) o |= bit(squares[j]);
            Bitboard attacks = 0, xray = 0;
            for (int d : lineDirections[line]) {
                int blockers = 0;
                for (int q = s; rayStepOk(q, q + d) && blockers < 2;) {
                    q += d;
                    // Tested before the blocker is counted, so the first blocker's own square is
                    // in the attack set, whatever its colour.
                    if (blockers == 0) attacks |= bit(q);
                    if (o & bit(q)) {
                        // Only the second blocker is recorded. An edge square missing from the
                        // index counts as occupied: from a1 with a piece on d1, the rank x-ray
                        // gives h1 even when h1 is empty. Users must mask the result with real
                        // pieces.
                        if (++blockers == 2) xray |= bit(q);
                    }
                }
            }
            int i = lineIndex(line, s, o);
            lineAttacks[0][line][s][i] = attacks;
            lineAttacks[1][line][s][i] = xray;
        }
    }
}

// Room for every blocker subset of every square: 2^(blocking squares) sets each.
constexpr int ROOK_SETS = 102400, BISHOP_SETS = 5248;
// Rooks need 4 corners * 4096 + 24 edge squares * 2048 + 36 inner squares * 1024 = 102400 sets.
// The slider tables point into these arrays, which therefore have to live as long as they do.
Bitboard rookSets[ROOK_SETS];
Bitboard bishopSets[BISHOP_SETS];

// The same numbers at every start, so every run builds the same tables.
[[maybe_unused]] uint64_t nextRandom(uint64_t& state) {
    // A zero state would stay zero and the multiplier search would never end, so the seed must not
    // be zero.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
}

// Multipliers found by the search below (seed 0x9E3779B97F4A7C15, rooks and bishops in turn by
// square); start-up only checks them. Zeros here make it search again.
// clang-format off
constexpr Bitboard ROOK_MAGICS[64] = {
    0x1080004008801020ULL, 0x0840092002C03000ULL, 0x1900200010400900ULL,
    0x0880100008000480ULL, 0x4200100420080200ULL, 0x8100020100080400ULL,
    0x0200040110886200ULL, 0x0200008040220411ULL, 0x0404800084400220ULL,
    0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000A001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL,
    0x0442000102105084ULL, 0x9080010020804100ULL, 0x0040404000201009ULL,
    0x0000808010002009ULL, 0x2200090021D00100ULL, 0x0008008008040080ULL,
    0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000A0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL,
    0x1000100080080080ULL, 0x0050500500080100ULL, 0x0000020080040080ULL,
    0x0C10010400420810ULL, 0x1040008200005104ULL, 0x01808240088004A0ULL,
    0x0882804004802000ULL, 0x0880402001001100ULL, 0x2000210409001000ULL,
    0x2000480131001500ULL, 0x0000800400800200ULL, 0x000002380C001003ULL,
    0x4600084882000431ULL, 0x0080002000504000ULL, 0x0300500020004002ULL,
    0x0040408200220011ULL, 0x0010040008004040ULL, 0x0000080004008080ULL,
    0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040A00300ULL,
    0x0801100280080480ULL, 0x0242009008200600ULL, 0x1002000489500200ULL,
    0x0040800200010080ULL, 0x0091800041000080ULL, 0x0000209300488001ULL,
    0x04C1002414824001ULL, 0x020020000B001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084C0007ULL, 0x0888221800813004ULL,
    0x4000002840840112ULL,
};
// Entry s fits the mask and shift of square s only. After a change to the masks the entries may
// fail the check, and start-up would then spend time searching.
constexpr Bitboard BISHOP_MAGICS[64] = {
    0x20C0090901061081ULL, 0x0024040094030104ULL, 0x8210810200290200ULL,
    0x0011040484620000ULL, 0x0081104002221000ULL, 0x0009012011001350ULL,
    0x0081010802400380ULL, 0x0000420210010408ULL, 0x0008105002280050ULL,
    0x0001028484040044ULL, 0x2A00880810408804ULL, 0x7020022282000100ULL,
    0x0084040420100A50ULL, 0x000401010840E000ULL, 0x2020020210420888ULL,
    0x0008084202012010ULL, 0x2010400810018800ULL, 0x0445122008020840ULL,
    0x0804100808002008ULL, 0x0008002104110100ULL, 0x0061005820080800ULL,
    0x2001000200820100ULL, 0x480C210084010800ULL, 0x3004442500480420ULL,
    0x1010102240048100ULL, 0x00182009084220A3ULL, 0x8803090A10004205ULL,
    0x0208080040202020ULL, 0x000C044084010040ULL, 0x00A1010002004106ULL,
    0x6008210020640202ULL, 0x1600902112860801ULL, 0x00042008C1220200ULL,
    0x010C042002440140ULL, 0x5022080200040820ULL, 0x0402004042940100ULL,
    0x0860108400008020ULL, 0x000C080022021000ULL, 0x0264080652822100ULL,
    0x4005031221010401ULL, 0x0004502410008400ULL, 0x000500B010A20400ULL,
    0x0415094050080800ULL, 0x080000201800A104ULL, 0x4022A80304000110ULL,
    0x4012140802028020ULL, 0x40200104010100A0ULL, 0x12810806008B0C41ULL,
    0x0020441008080000ULL, 0x2002120084045420ULL, 0x0704020062080002ULL,
    0x0000001084040001ULL, 0x0322200891240200ULL, 0xF040200210024800ULL,
    0x0140824832008042ULL, 0x000210020A004602ULL, 0x0083042805141020ULL,
    0x002C12009A011000ULL, 0x0041A00044140400ULL, 0x00004004020A0202ULL,
    0x0000140010020210ULL, 0x2864160811012200ULL, 0x2060080841082A17ULL,
    0xA010041108003100ULL,
};
// clang-format on

// Fills one square's run of sets from the line lookups, so the sets are theirs by construction.
// Without the bit extract instruction the index is a multiply and shift: the given multiplier
// is kept when it sends subsets with different sets to different places, else one is searched
// (few bits in the candidates make one found in a few hundred tries on most squares).
void buildSliderTable(SliderTable& t, int s, Bitboard* sets, Bitboard (*lines)(int, Bitboard),
                      Bitboard magic, uint64_t& seed) {
    // A piece on the last square of a ray can't shorten it, so edge squares are left out, except
    // along an edge the slider itself stands on. A rook on a1 keeps b1-g1 and a2-a7, which is 12
    // squares, 4096 subsets and a shift of 52.
    Bitboard edges = ((RANK_1 | RANK_8) & ~(RANK_1 << (8 * rankOf(s)))) |
                     ((FILE_A | FILE_H) & ~(FILE_A << fileOf(s)));
    t.mask = lines(s, 0) & ~edges;
    t.attacks = sets;
    t.shift = uint32_t(64 - popcount(t.mask));
    Bitboard subsets[4096], reference[4096];
    int n = 0;
    Bitboard o = 0;
    do {
        subsets[n] = o;
        reference[n++] = lines(s, o);
        // Steps to the next larger subset of the mask and returns to 0 after the full one. For
        // mask 101 in binary the order is 000, 001, 100, 101.
        o = (o - t.mask) & t.mask;
    } while (o);
#if CORVANTH_BMI2
    // Bit extraction gives each subset its own index below n, so no collision is possible and
    // neither multiplier nor seed is needed.
    for (int i = 0; i < n; ++i) sets[sliderIndex(t, subsets[i])] = reference[i];
    (void)magic;
    (void)seed;
#else
    // Holds the attempt that last wrote each slot. Attempts count from 1, so 0 means unused, and a
    // new attempt needs no clearing of sets.
    int epoch[4096] = {};
    for (int attempt = 1;; ++attempt) {
        t.magic = magic;
        // A given multiplier that is zero or puts fewer than six bits in the top byte of the
        // product is replaced without a trial. The three draws are joined by AND, so their order
        // of evaluation doesn't change the candidate.
        while (!t.magic || popcount((t.mask * t.magic) >> 56) < 6)
            t.magic = nextRandom(seed) & nextRandom(seed) & nextRandom(seed);
        // The given multiplier gets one trial; with zero here, the next attempt draws a random
        // one.
        magic = 0;
        int i = 0;
        for (; i < n; ++i) {
            uint32_t idx = sliderIndex(t, subsets[i]);
            if (epoch[idx] < attempt) {
                epoch[idx] = attempt;
                sets[idx] = reference[i];
            } else if (sets[idx] != reference[i]) {
                // Two subsets may share a slot if their attack sets are equal; only a differing
                // set ends the attempt.
                break;
            }
        }
        if (i == n) break;
    }
#endif
}

Bitboard lineRookAttacks(int s, Bitboard occ) { return rankAttacks(s, occ) | fileAttacks(s, occ); }
Bitboard lineBishopAttacks(int s, Bitboard occ) {
    return diagonalAttacks(s, occ) | antiDiagonalAttacks(s, occ);
}

void buildSliderTables() {
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    Bitboard* rook = rookSets;
    Bitboard* bishop = bishopSets;
    for (int s = 0; s < 64; ++s) {
        buildSliderTable(rookTables[s], s, rook, lineRookAttacks, ROOK_MAGICS[s], seed);
        // The run length comes from the mask that the call above has just stored, so the pointer
        // can advance only after it.
        rook += Bitboard(1) << popcount(rookTables[s].mask);
        buildSliderTable(bishopTables[s], s, bishop, lineBishopAttacks, BISHOP_MAGICS[s], seed);
        bishop += Bitboard(1) << popcount(bishopTables[s].mask);
    }
}

Bitboard stepSet(int s, const int* steps, int count) {
    Bitboard b = 0;
    for (int i = 0; i < count; ++i)
        if (stepOk(s, s + steps[i])) b |= bit(s + steps[i]);
    return b;
}
}  // namespace

void boardInit() {
    memset(lineAttacks, 0, sizeof(lineAttacks));
    memset(lineStep, 0, sizeof(lineStep));
    // The rays are built by OR into what is there, so they must start empty.
    memset(rays, 0, sizeof(rays));
    memset(between, 0, sizeof(between));
    fillSquareMasks();
    for (int line = 0; line < 4; ++line) buildLineTable(line);
    buildSliderTables();

    for (int s = 0; s < 64; ++s) fileMask[s] = FILE_A << fileOf(s);

    static const int knightSteps[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
    static const int kingSteps[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
    static const int whitePawnSteps[2] = {7, 9};
    static const int blackPawnSteps[2] = {-7, -9};
    for (int s = 0; s < 64; ++s) {
        knightAttacks[s] = stepSet(s, knightSteps, 8);
        kingAttacks[s] = stepSet(s, kingSteps, 8);
    }
    for (int s = 0; s < 64; ++s) {
        pawnAttacks[s][WHITE] = stepSet(s, whitePawnSteps, 2);
        pawnAttacks[s][BLACK] = stepSet(s, blackPawnSteps, 2);
        pawnPush[s][WHITE] = s + 8 < 64 ? bit(s + 8) : 0;
        pawnPush[s][BLACK] = s - 8 >= 0 ? bit(s - 8) : 0;
    }
    for (int s = 0; s < 64; ++s) {
        // Filled from every square that has room, not just the pawns' starting rank: e4 gives e6
        // for white. The user has to check the rank and that the square passed over is empty.
        pawnDoublePush[s][WHITE] = s + 16 < 64 ? bit(s + 16) : 0;
        pawnDoublePush[s][BLACK] = s - 16 >= 0 ? bit(s - 16) : 0;
    }

    for (int r = 0; r < 8; ++r)
        for (int s = 0; s < 64; ++s)
            for (int q = s; rayStepOk(q, q + rayStep[r]);) {
                q += rayStep[r];
                rays[r][s] |= bit(q);
                // Two different squares share at most one line, so no entry is written twice with
                // different steps.
                lineStep[s][q] = rayStep[r];
            }

    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            int d = lineStep[a][b];
            if (d == 0) continue;
            int ray = 0, back = 0;
            for (int r = 0; r < 8; ++r) {
                if (rayStep[r] == d) ray = r;
                if (rayStep[r] == -d) back = r;
            }
            // The ray from a towards b and the ray from b back towards a overlap only strictly
            // between them. For a1 and d4 this leaves b2 and c3; neighbouring squares give an
            // empty set. Both rays are always found, because rayStep holds the negative of each of
            // its steps.
            between[a][b] = rays[ray][a] & rays[back][b];
        }

    for (int s = 0; s < 64; ++s) {
        // Reads the slider tables through the normal lookup, so it has to come after
        // buildSliderTables.
        rookLines[s] = rookAttacks(s, 0);
        bishopLines[s] = bishopAttacks(s, 0);
    }
}
