#include "nnue/accumulator.h"

#include <algorithm>

namespace {

// Beyond this many changed pieces a sum from the biases is as quick as an update.
constexpr int MAX_CHANGES = 32;

int16_t* slotLanes(NnueStack& stack, int slot, int perspective) {
    return stack.lanes[0].lane + (size_t(slot) * 2 + perspective) * stack.hidden;
}

void readPieces(const Position& pos, Bitboard* pieces) {
    for (int c = 0; c < 2; ++c)
        for (int kind = PAWN; kind <= KING; ++kind) pieces[c * 6 + kind - 1] = pos.pieces(c, kind);
}

void addFeatures(Bitboard b, int p, int* white, int* black, int& count) {
    const int colour = p / 6, kind = p % 6 + 1;
    while (b) {
        const int s = popLsb(b);
        white[count] = nnueFeature(WHITE, colour, kind, s);
        black[count] = nnueFeature(BLACK, colour, kind, s);
        ++count;
    }
}

// The features of every piece, for both perspectives.
int listFeatures(const Bitboard* pieces, int* white, int* black) {
    int count = 0;
    for (int p = 0; p < 12; ++p) addFeatures(pieces[p], p, white, black, count);
    return count;
}

// The features of the pieces in `now` and not in `before` (adds), and the other way (subs), for
// both perspectives. A move changes two or three of the twelve sets; the others are skipped whole.
void diffFeatures(const Bitboard* now, const Bitboard* before, int* addW, int* addB, int& adds,
                  int* subW, int* subB, int& subs) {
    adds = subs = 0;
    for (int p = 0; p < 12; ++p) {
        const Bitboard changed = now[p] ^ before[p];
        if (!changed) continue;
        addFeatures(changed & now[p], p, addW, addB, adds);
        addFeatures(changed & before[p], p, subW, subB, subs);
    }
}

void refresh(const Network& net, const Bitboard* pieces, int16_t* white, int16_t* black) {
    int addW[64], addB[64];
    const int count = listFeatures(pieces, addW, addB);
    net.kernels->update(white, net.b1(), net.w1(), net.hidden, addW, count, nullptr, 0);
    net.kernels->update(black, net.b1(), net.w1(), net.hidden, addB, count, nullptr, 0);
}

}  // namespace

void nnueStackClear(NnueStack& stack) {
    for (NnueSlot& s : stack.slots) s.filled = false;
}

int nnueOutput(const Network& net, const int16_t* us, const int16_t* them) {
    const int32_t sum = int32_t(net.kernels->output(us, them, net.w2(), net.hidden));
    const int64_t out = (int64_t(sum / NNUE_QA) + net.outBias) * NNUE_SCALE / (NNUE_QA * NNUE_QB);
    return int(std::clamp<int64_t>(out, -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}

int nnueEvaluate(NnueStack& stack, const Network& net, const Position& pos) {
    if (stack.hidden != net.hidden) {
        stack.hidden = net.hidden;
        stack.lanes.assign(size_t(MAX_PLY + 1) * 2 * net.hidden / 32, NnueBlock{});
        nnueStackClear(stack);
    }
    const int ply = std::clamp(pos.ply, 0, MAX_PLY);
    NnueSlot& slot = stack.slots[ply];
    Bitboard pieces[12];
    readPieces(pos, pieces);
    // The nearest slot that holds an ancestor (or this node itself, evaluated before): any slot
    // would do, since the update goes by the pieces that differ, but an ancestor's differ least.
    int base = -1;
    for (int q = ply; q >= 0; --q) {
        const int back = ply - q;
        if (pos.historyCount - back < 0) break;
        if (stack.slots[q].filled &&
            stack.slots[q].key == pos.keyHistory[pos.historyCount - back]) {
            base = q;
            break;
        }
    }
    int16_t* white = slotLanes(stack, ply, WHITE);
    int16_t* black = slotLanes(stack, ply, BLACK);
    int addW[64], addB[64], subW[64], subB[64];
    int adds = 0, subs = 0;
    if (base >= 0) {
        diffFeatures(pieces, stack.slots[base].pieces, addW, addB, adds, subW, subB, subs);
    }
    if (base < 0 || adds + subs > MAX_CHANGES) {
        refresh(net, pieces, white, black);
    } else {
        const int hidden = net.hidden;
        net.kernels->update(white, slotLanes(stack, base, WHITE), net.w1(), hidden, addW, adds,
                            subW, subs);
        net.kernels->update(black, slotLanes(stack, base, BLACK), net.w1(), hidden, addB, adds,
                            subB, subs);
    }
    slot.key = pos.hash;
    std::copy(pieces, pieces + 12, slot.pieces);
    slot.filled = true;
    return pos.side == WHITE ? nnueOutput(net, white, black) : nnueOutput(net, black, white);
}

int nnueEvaluateFresh(const Network& net, const Position& pos) {
    Bitboard pieces[12];
    readPieces(pos, pieces);
    std::vector<NnueBlock> lanes(size_t(2) * net.hidden / 32);
    int16_t* white = lanes[0].lane;
    int16_t* black = white + net.hidden;
    refresh(net, pieces, white, black);
    return pos.side == WHITE ? nnueOutput(net, white, black) : nnueOutput(net, black, white);
}
