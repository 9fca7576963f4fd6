/*
 * Checks the order and completeness of staged move picking by drawing from a picker until it runs
 * dry and comparing the moves, scores and stages with the legal move generator, the exchange
 * evaluation or fixed numbers. The fixture owns zeroed heuristics, hash moves and killers; a test
 * fills the slots at pos.ply, and drain passes those same slots to a new picker. Normal and
 * evasion lists must give the legal moves exactly once, while the futility and quiescence lists
 * may give only some. Two random walks look for disagreement over many positions, and small
 * hand-built positions pin down single rules.
 */
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/movetext.h"
#include "hash/trans.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "search/node.h"
#include "support.h"
#include "platform/output.h"

namespace {

// One move as it came out of the picker. The stage is read straight after the draw, because the
// next call may already move the picker on to another one.
struct Drawn {
    Move move;
    int32_t score;
    int stage;
};

// The enemy's pieces without the king, since a king is never captured.
Bitboard captureTargets(const Position& pos) { return pos.occupied[pos.side ^ 1] & ~pos.kings; }

// What a node hands its picker: the heuristics and, per ply, its table move and killers.
struct NodeMoves {
    Heuristics heur;
    Move hashMove[MAX_PLY];
    Move killers[MAX_PLY][2];
};

std::vector<Drawn> drain(const Position& pos, const NodeMoves& moves, int depth, int list,
                         Bitboard targets, BadHashMoveReport report = {}) {
    MovePicker picker;
    pickerInit(pos, picker, moves.heur, moves.hashMove[pos.ply], moves.killers[pos.ply], depth,
               list, report);
    // Pins are worked out once for the whole drain, which holds only because no move is played on
    // pos between two draws.
    Bitboard pinned = pinnedPieces(pos, pos.side);
    std::vector<Drawn> out;
    int32_t score = 0;
    while (Move m = pickerNext(pos, picker, pinned, targets, &score)) {
        out.push_back({m, score, currentStage(picker)});
        // The list is cut at 513 moves, so a picker that repeats itself fails the comparisons
        // instead of hanging the test.
        if (out.size() > 512) break;  // a picker that never ends
    }
    // The end must be lasting: one more call after MOVE_NONE has to give MOVE_NONE again.
    EXPECT_EQ(pickerNext(pos, picker, pinned, targets, &score), MOVE_NONE);
    return out;
}

std::vector<Drawn> drain(const Position& pos, const NodeMoves& moves, int depth, int list,
                         BadHashMoveReport report = {}) {
    return drain(pos, moves, depth, list, captureTargets(pos), report);
}

std::vector<Move> legalMoves(const Position& pos) {
    MoveList list;
    genLegal(pos, list);
    std::vector<Move> out;
    for (int i = 0; i < list.count; i++) out.push_back(list.moves[i].move);
    return out;
}

std::vector<Move> movesOf(const std::vector<Drawn>& drawn) {
    std::vector<Move> out;
    for (const Drawn& d : drawn) out.push_back(d.move);
    return out;
}

std::string describe(const std::vector<Move>& moves) {
    std::string s;
    for (Move m : moves) s += std::string(moveToString(m)) + " ";
    return s;
}

// Takes a copy, so the caller keeps the drawn order. Duplicates survive the sort, which is why
// comparing two sorted lists finds repeated moves as well as missing and extra ones.
std::vector<Move> sorted(std::vector<Move> v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool contains(const std::vector<Move>& v, Move m) {
    return std::find(v.begin(), v.end(), m) != v.end();
}

// The text must name a legal move of pos. If it does not, the failure is recorded and the test
// goes on with MOVE_NONE.
Move findMove(const Position& pos, const char* text) {
    MoveList list;
    genLegal(pos, list);
    Move m = moveFromString(list, text);
    EXPECT_NE(m, MOVE_NONE) << text << " in " << positionToFen(pos);
    return m;
}

int stageOf(const std::vector<Drawn>& drawn, Move m) {
    for (const Drawn& d : drawn)
        if (d.move == m) return d.stage;
    // No move was drawn in any stage; -1 then compares unequal to the stage a test expects.
    return -1;
}

// Within one stage the picker hands out best score first.
void expectOrderedStages(const std::vector<Drawn>& drawn, const std::string& where) {
    for (size_t i = 1; i < drawn.size(); i++) {
        // A new stage starts its own order, so its first score may be higher than the last one
        // before it. Equal scores within a stage are allowed.
        if (drawn[i].stage != drawn[i - 1].stage) continue;
        EXPECT_LE(drawn[i].score, drawn[i - 1].score)
            << where << " stage " << drawn[i].stage << " at " << moveToString(drawn[i].move);
    }
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testEngine();
        si = std::make_unique<NodeMoves>();
        // The zeroes are a starting state the tests rely on: those that never call setNodeMoves
        // run with no hash move and no killers, and an all-zero history leaves quiet moves tied,
        // so that generation order shows.
        memset(si.get(), 0, sizeof(NodeMoves));
    }
    // Writes to the slots of the position's current ply, the same ones drain reads, so pos.ply
    // must not change between the two calls.
    void setNodeMoves(const Position& pos, Move hash, Move k1, Move k2) {
        si->hashMove[pos.ply] = hash;
        si->killers[pos.ply][0] = k1;
        si->killers[pos.ply][1] = k2;
    }
    std::unique_ptr<NodeMoves> si;
};

const char* const playFens[] = {
    "startpos",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/PPP4k/8/8/8/8/4Kppp/8 w - - 0 1",
};

// Random games from varied positions; every node is checked with several hash-move and killer
// settings, including moves left over from the previous node.
TEST_F(PickerTest, RandomPlayHandsOutEveryLegalMoveOnce) {
    // With a fixed seed the generator gives the same numbers on each run, so a failing game can be
    // played again.
    std::mt19937 rng(20261215);
    // Values from 0 to 4999 stay well below the 16384 steps that lift captures and killers in the
    // scores tested further down.
    for (uint32_t& h : si->heur.history) h = rng() % 5000;
    int nodes = 0, checkedNodes = 0;
    for (const char* fen : playFens) {
        for (int game = 0; game < 6; game++) {
            // This is a copy, unlike the references held by the tests on fixed positions, so the
            // moves of a game change nothing outside the loop.
            Position pos = setPosition(fen);
            pos.ply = 0;
            // Moves of earlier nodes: any kind for the hash slot, quiet ones for the killers,
            // which the search only ever fills with quiet moves, never twice the same.
            Move previous = MOVE_NONE;
            Move previousQuiet[2] = {MOVE_NONE, MOVE_NONE};
            // pos.ply indexes arrays of MAX_PLY entries, so a game must stop before it runs past
            // them.
            for (int step = 0; step < 80 && pos.ply < MAX_PLY - 1; step++) {
                std::vector<Move> legal = legalMoves(pos);
                if (legal.empty()) break;
                std::vector<Move> quiets;
                for (Move m : legal)
                    if (!isTactical(m)) quiets.push_back(m);
                Move anyLegal = legal[rng() % legal.size()];
                Move aQuiet = quiets.empty() ? MOVE_NONE : quiets[rng() % quiets.size()];
                std::string where = positionToFen(pos);
                nodes++;

                // Empties the second killer slot when it would repeat the first, which keeps the
                // two killers different as in a real search.
                auto other = [](Move m, Move k1) { return m == k1 ? MOVE_NONE : m; };
                // The rows go from nothing set, to moves of this position, to one quiet move as
                // both hash move and first killer, to leftovers. In the last row the hash move
                // comes from the step before, when the other side was to move, so it mostly does
                // not fit. previousQuiet[1] is from two steps back if both steps had a quiet move,
                // so it belongs to the side now moving and may still be playable.
                struct Setting {
                    Move hash, k1, k2;
                } settings[] = {
                    {MOVE_NONE, MOVE_NONE, MOVE_NONE},
                    {anyLegal, aQuiet, other(previousQuiet[0], aQuiet)},
                    {aQuiet, aQuiet, other(previousQuiet[1], aQuiet)},
                    {previous, previousQuiet[1], other(aQuiet, previousQuiet[1])},
                };
                for (const Setting& s : settings) {
                    setNodeMoves(pos, s.hash, s.k1, s.k2);
                    // A side in check draws from the evasion list alone. It is drained at depth 3
                    // and at depth 0 because its scores depend on whether depth is left, while the
                    // set of moves must not.
                    if (inCheck(pos)) {
                        checkedNodes++;
                        for (int depth : {3, 0}) {
                            std::vector<Drawn> drawn = drain(pos, *si, depth, LIST_EVASIONS);
                            EXPECT_EQ(sorted(movesOf(drawn)), sorted(legal)) << where;
                            expectOrderedStages(drawn, where);
                        }
                        continue;
                    }
                    std::vector<Drawn> drawn = drain(pos, *si, 2, LIST_NORMAL);
                    std::vector<Move> got = movesOf(drawn);
                    EXPECT_EQ(sorted(got), sorted(legal))
                        << where << "\n got " << describe(got) << "\n legal " << describe(legal);
                    expectOrderedStages(drawn, where);
                    // A leftover hash move can happen to be legal here too, and then it has to
                    // lead like any other. One that is not legal only has to stay out, which the
                    // comparison above has shown.
                    if (s.hash != MOVE_NONE && contains(legal, s.hash)) {
                        ASSERT_FALSE(got.empty());
                        EXPECT_EQ(got[0], s.hash) << where;
                    }
                }
                previous = anyLegal;
                if (aQuiet != MOVE_NONE) {
                    previousQuiet[1] = previousQuiet[0];
                    previousQuiet[0] = aQuiet;
                }
                UndoInfo undo;
                // The move played is drawn apart from anyLegal, so the remembered moves need not
                // have been played. The undo record is dropped because a game only goes forward.
                make(pos, undo, legal[rng() % legal.size()]);
            }
        }
    }
    EXPECT_GT(nodes, 300);
    EXPECT_GT(checkedNodes, 0);
}

// The futility and quiescence lists hand out a subset: each move legal, once, and of its kind.
TEST_F(PickerTest, RandomPlayPartialListsHandOutLegalMovesOfTheirKind) {
    std::mt19937 rng(77);
    for (uint32_t& h : si->heur.history) h = rng() % 5000;
    for (const char* fen : playFens) {
        for (int game = 0; game < 4; game++) {
            Position pos = setPosition(fen);
            pos.ply = 0;
            for (int step = 0; step < 80 && pos.ply < MAX_PLY - 1; step++) {
                std::vector<Move> legal = legalMoves(pos);
                if (legal.empty()) break;
                // The partial lists are tried only on nodes that are not in check. A node in check
                // is still played through, so the game goes on.
                if (!inCheck(pos)) {
                    std::vector<Move> quiets;
                    for (Move m : legal)
                        if (!isTactical(m)) quiets.push_back(m);
                    Move hash = legal[rng() % legal.size()];
                    Move k1 = quiets.empty() ? MOVE_NONE : quiets[rng() % quiets.size()];
                    setNodeMoves(pos, hash, k1, MOVE_NONE);
                    Bitboard candidates = discoveredCandidates(pos, pos.side);
                    std::string where = positionToFen(pos);

                    for (int list : {LIST_FUTILITY_HASH, LIST_FUTILITY_NO_HASH, LIST_QUIESCENCE,
                                     LIST_QUIESCENCE_CHECKS}) {
                        std::vector<Drawn> drawn = drain(pos, *si, 1, list);
                        std::vector<Move> got = movesOf(drawn);
                        std::vector<Move> unique = sorted(got);
                        EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end())
                            << where << " list " << list << ": " << describe(got);
                        expectOrderedStages(drawn, where);
                        bool quiescence = list == LIST_QUIESCENCE || list == LIST_QUIESCENCE_CHECKS;
                        for (Move m : got) {
                            EXPECT_TRUE(contains(legal, m)) << where << " " << moveToString(m);
                            if (isTactical(m)) {
                                if (!quiescence) continue;
                                // These are the captures kept without an exchange test. Kinds are
                                // numbered upwards from pawn 1 and knight 2 to queen 5 and king 6,
                                // so a knight taking a bishop passes on 3 >= 2, while a bishop
                                // taking a knight, 2 >= 3, has to show an exchange of at least 0.
                                bool queenCapture = moveProm(m) == QUEEN && moveCapt(m) != EMPTY;
                                bool biggerVictim = !isPromotion(m) && moveCapt(m) >= movePc(m);
                                EXPECT_TRUE(queenCapture || biggerVictim || see(pos, m) >= 0)
                                    << where << " " << moveToString(m);
                                EXPECT_TRUE(moveProm(m) == EMPTY || moveProm(m) == QUEEN)
                                    << where << " " << moveToString(m);
                                continue;
                            }
                            bool checks = givesCheck(pos, m, candidates);
                            if (list == LIST_QUIESCENCE) {
                                ADD_FAILURE() << "quiet move in quiescence: " << moveToString(m);
                            } else if (list == LIST_QUIESCENCE_CHECKS) {
                                EXPECT_TRUE(checks) << where << " " << moveToString(m);
                                EXPECT_GE(see(pos, m), 0) << where << " " << moveToString(m);
                            } else {
                                // Only the futility list with a hash move may hand out a quiet
                                // move that neither checks nor moves a pawn, and then only the
                                // hash move or the killer set above.
                                bool special = list == LIST_FUTILITY_HASH && (m == hash || m == k1);
                                EXPECT_TRUE(checks || movePc(m) == PAWN || special)
                                    << where << " list " << list << " " << moveToString(m);
                            }
                        }
                        // Captures are never lost in the futility lists: the losing ones come back.
                        if (!quiescence) {
                            for (Move m : legal) {
                                if (!isTactical(m)) continue;
                                EXPECT_TRUE(contains(got, m)) << where << " " << moveToString(m);
                            }
                        }
                    }
                }
                UndoInfo undo;
                make(pos, undo, legal[rng() % legal.size()]);
            }
        }
    }
}

TEST_F(PickerTest, HashMoveThatIsAlsoKillerComesOnce) {
    Position& pos = setPosition("startpos");
    Move e2e4 = findMove(pos, "e2e4");
    Move g1f3 = findMove(pos, "g1f3");
    setNodeMoves(pos, e2e4, e2e4, g1f3);
    std::vector<Drawn> drawn = drain(pos, *si, 4, LIST_NORMAL);
    ASSERT_EQ(drawn.size(), 20u);
    EXPECT_EQ(drawn[0].move, e2e4);
    EXPECT_EQ(drawn[0].stage, STAGE_HASH);
    EXPECT_EQ(drawn[1].move, g1f3);
    EXPECT_EQ(drawn[1].stage, STAGE_KILLERS);
    // g1f3 sits in the second killer slot, worth 16386. In the evasion test below a move in the
    // first slot gets 16388.
    EXPECT_EQ(drawn[1].score, 16386);
    std::vector<Move> got = movesOf(drawn);
    EXPECT_EQ(std::count(got.begin(), got.end(), e2e4), 1);
}

TEST_F(PickerTest, QuietMovesFollowHistoryThenGenerationOrder) {
    Position& pos = setPosition("startpos");
    Move b1c3 = findMove(pos, "b1c3");
    // History is indexed by colour, piece kind and target square: 64 squares for each kind and 512
    // entries for each colour. For a knight to c3 the place within the colour's block is 2 * 64 +
    // 18 = 146.
    si->heur.history[WHITE * 512 + KNIGHT * 64 + C3] = 50;
    std::vector<Drawn> drawn = drain(pos, *si, 4, LIST_NORMAL);
    ASSERT_EQ(drawn.size(), 20u);
    EXPECT_EQ(drawn[0].move, b1c3);
    EXPECT_EQ(drawn[0].score, 50);
    // The rest keep generation order: b1a3, g1f3, g1h3, a2a3 ...
    EXPECT_EQ(moveToString(drawn[1].move), "b1a3");
    EXPECT_EQ(moveToString(drawn[2].move), "g1f3");
    EXPECT_EQ(moveToString(drawn[3].move), "g1h3");
    EXPECT_EQ(moveToString(drawn[4].move), "a2a3");
}

// Rook takes a knight defended by a pawn (losing), bishop takes a knight defended by a pawn
// (even), knight takes a defended bishop and pawn takes queen (never tested).
TEST_F(PickerTest, CaptureRuleKeepsOrPostponesByExchange) {
    Position& pos = setPosition("4k3/8/1p5p/n4pnq/4b1P1/2N1B3/8/R5K1 w - - 0 1");
    // clang-format off
    struct Case {
        const char* move;
        int stage;
    } cases[] = {
        {"a1a5", STAGE_LOSING_CAPTURES},
        {"e3g5", STAGE_GOOD_CAPTURES},
        {"c3e4", STAGE_GOOD_CAPTURES},
        {"g4h5", STAGE_GOOD_CAPTURES},
        {"g4f5", STAGE_GOOD_CAPTURES},
    };
    // clang-format on
    EXPECT_EQ(see(pos, findMove(pos, "a1a5")), -175);
    // Bishop and knight count the same, so trading one for the other gives 0 and stays among the
    // good captures. Above, the rook at 500 is lost for a knight at 325, which makes -175.
    EXPECT_EQ(see(pos, findMove(pos, "e3g5")), 0);
    std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_NORMAL);
    for (const Case& c : cases) EXPECT_EQ(stageOf(drawn, findMove(pos, c.move)), c.stage) << c.move;
    // Pawn takes queen leads, the losing rook capture comes last of all.
    EXPECT_EQ(moveToString(drawn.front().move), "g4h5");
    EXPECT_EQ(moveToString(drawn.back().move), "a1a5");

    // Quiescence drops what the normal list postpones.
    std::vector<Move> quiescence = movesOf(drain(pos, *si, 0, LIST_QUIESCENCE));
    EXPECT_FALSE(contains(quiescence, findMove(pos, "a1a5")));
    EXPECT_TRUE(contains(quiescence, findMove(pos, "e3g5")));
    EXPECT_TRUE(contains(quiescence, findMove(pos, "c3e4")));
}

// More losing captures than the postponed list holds: knights on every light square against
// defended pawns on the dark ones, and under-promotions. The overflow is handed out in place.
TEST_F(PickerTest, FullPostponedListHandsCapturesOutInPlace) {
    Position& pos = setPosition(
        "rkr1r1r1/pPpPpPpP/NpNpNpNp/pNpNpNpN/NpNpNpNp/pNpNpNpN/NpNpNpNp/1K1N1N1N w - - 0 1");
    std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_NORMAL);
    EXPECT_EQ(sorted(movesOf(drawn)), sorted(legalMoves(pos)));
    // The loop works out from outside which moves the rule would put aside: every under-promotion,
    // and each other tactical move that is not kept untested and loses the exchange. A plain queen
    // promotion is not exempt, so its exchange is tested too.
    int putAside = 0, postponed = 0;
    for (const Drawn& d : drawn) {
        Move m = d.move;
        if (!isTactical(m)) continue;
        bool under = moveProm(m) != EMPTY && moveProm(m) != QUEEN;
        bool safe = moveProm(m) != EMPTY ? moveProm(m) == QUEEN && moveCapt(m) != EMPTY
                                         : moveCapt(m) >= movePc(m);
        if (under || (!safe && see(pos, m) < 0)) putAside++;
        if (d.stage == STAGE_LOSING_CAPTURES) postponed++;
    }
    // The first check proves that the position really overflows the list; the second that exactly
    // 128 moves were postponed and the others kept their earlier stage.
    EXPECT_GT(putAside, 128);
    EXPECT_EQ(postponed, 128);
}

TEST_F(PickerTest, CaptureThatIsHashMoveIsNotRepeated) {
    Position& pos = setPosition("4k3/8/1p5p/n4pnq/4b1P1/2N1B3/8/R5K1 w - - 0 1");
    // One capture would be postponed and the other kept, so both the late and the early capture
    // stage must leave out the hash move.
    for (const char* text : {"a1a5", "c3e4"}) {
        Move m = findMove(pos, text);
        setNodeMoves(pos, m, MOVE_NONE, MOVE_NONE);
        std::vector<Move> got = movesOf(drain(pos, *si, 3, LIST_NORMAL));
        EXPECT_EQ(got[0], m) << text;
        EXPECT_EQ(std::count(got.begin(), got.end(), m), 1) << text;
    }
}

TEST_F(PickerTest, UnderPromotionsComeAfterQuietMoves) {
    Position& pos = setPosition("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_NORMAL);
    std::vector<std::string> texts;
    for (const Drawn& d : drawn) texts.push_back(moveToString(d.move));
    ASSERT_EQ(texts.size(), 9u);  // four promotions and five king moves
    EXPECT_EQ(texts[0], "b7b8q");
    for (int i = 1; i <= 5; i++) EXPECT_EQ(drawn[i].stage, STAGE_QUIETS) << texts[i];
    // Postponed with their own scores: rook 3, bishop 2, knight 1.
    EXPECT_EQ(texts[6], "b7b8r");
    EXPECT_EQ(texts[7], "b7b8b");
    EXPECT_EQ(texts[8], "b7b8n");

    // The king's moves are quiet and give no check, and under-promotions are dropped, so the queen
    // promotion is all that remains in either list.
    for (int list : {LIST_QUIESCENCE, LIST_QUIESCENCE_CHECKS}) {
        std::vector<Drawn> q = drain(pos, *si, 0, list);
        ASSERT_EQ(q.size(), 1u) << list;
        EXPECT_EQ(moveToString(q[0].move), "b7b8q");
    }
}

TEST_F(PickerTest, StaleKillersAreSkippedSilently) {
    Position& pos = setPosition("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    struct Case {
        const char* name;
        Move killer;
    } cases[] = {
        {"piece gone", makeMove(B1, C3, KNIGHT, EMPTY)},
        {"blocked slider", makeMove(A1, H1, ROOK, EMPTY)},
        {"wrong side", makeMove(E8, D8, KING, EMPTY)},
        {"capture of nothing", makeMove(A1, A7, ROOK, PAWN)},
        {"castling without the right", makeCastle(E1, G1)},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        setNodeMoves(pos, MOVE_NONE, c.killer, MOVE_NONE);
        std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_NORMAL);
        for (const Drawn& d : drawn) EXPECT_NE(d.stage, STAGE_KILLERS) << c.name;
        EXPECT_EQ(sorted(movesOf(drawn)), sorted(legalMoves(pos))) << c.name;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A killer that fits is handed out right after the captures.
    Move castle = findMove(pos, "e1c1");
    setNodeMoves(pos, MOVE_NONE, castle, MOVE_NONE);
    std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_NORMAL);
    // The position holds no capture, so the killer is the first move of all.
    EXPECT_EQ(drawn[0].move, castle);
    EXPECT_EQ(drawn[0].stage, STAGE_KILLERS);
}

// The hash move comes from another position as often as not: only a move that fits this one
// is handed out first, anything else is skipped and the node goes on unchanged.
TEST_F(PickerTest, HashMoveTestChecksPieceGeometryAndLegality) {
    // Each row breaks one condition or just meets it. From a4 to h4 is 24 to 31, the same +7 as a
    // white pawn capturing towards the a-file, so only a test of the files can refuse it. With b1
    // attacked castling still fits, since only the rook crosses that square. In the row where the
    // rook shields the king, the king stays on c1 but the rook leaves b1 for d1 and opens the line
    // from a1.
    struct Case {
        const char* name;
        const char* fen;
        Move move;
        bool fits;
        bool chess960 = false;
    } cases[] = {
        {"double step", "startpos", makeDoubleStep(E2, E4), true},
        {"en passant", "r3k2r/8/8/3pP3/8/8/4B3/R3K2R w KQkq d6 0 1", makeEnPassant(E5, D6), true},
        {"queen promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", makePromotion(B7, B8, EMPTY, QUEEN),
         true},
        {"castling with b1 attacked", "4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", makeCastle(E1, C1),
         true},
        {"piece gone", "startpos", makeMove(C3, D5, KNIGHT, EMPTY), false},
        {"opponent's piece", "startpos", makeMove(G8, F6, KNIGHT, EMPTY), false},
        {"knight off its pattern", "startpos", makeMove(G1, G3, KNIGHT, EMPTY), false},
        {"blocked slider", "startpos", makeMove(F1, C4, BISHOP, EMPTY), false},
        {"captured kind differs", "r3k2r/8/8/3pP3/8/8/4B3/R3K2R w KQkq d6 0 1",
         makeMove(A1, A8, ROOK, QUEEN), false},
        {"en passant elsewhere", "r3k2r/8/8/3pP3/8/8/4B3/R3K2R w KQkq d6 0 1",
         makeEnPassant(E5, F6), false},
        {"pawn steps sideways", "r3k2r/8/8/3pP3/8/8/4B3/R3K2R w KQkq d6 0 1", makePawnStep(E5, F6),
         false},
        {"pawn capture across the edge", "4k3/8/8/8/P6p/8/8/4K3 w - - 0 1",
         makeMove(A4, H4, PAWN, PAWN), false},
        {"double step through a piece", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", makeDoubleStep(E2, E4),
         false},
        {"last rank without promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", makePawnStep(B7, B8),
         false},
        {"castling without the right", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", makeCastle(E1, G1),
         false},
        {"castling through a piece", "4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", makeCastle(E1, G1),
         false},
        {"castling across f1 attacked", "4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", makeCastle(E1, G1),
         false},
        {"castling across d1 attacked", "4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", makeCastle(E1, C1),
         false},
        {"pinned piece leaves its line", "4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1",
         makeMove(E2, D3, BISHOP, EMPTY), false},
        {"king steps into attack", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", makeMove(E1, E2, KING, EMPTY),
         false},
        // Chess960: the king takes its rook; the same squares may mean another castling elsewhere.
        {"960: king stays", "1r4kr/8/8/8/8/8/8/1R4KR w HB - 0 1", makeCastle(G1, H1), true, true},
        {"960: rook on the king's destination", "4k3/8/8/8/8/8/8/1R2K1R1 w GB - 0 1",
         makeCastle(E1, G1), true, true},
        {"960: the rook is elsewhere", "4k3/8/8/8/8/8/8/1R2K2R w HB - 0 1", makeCastle(E1, G1),
         false, true},
        {"960: a knight on the rook's path", "4k3/8/8/8/8/8/8/RN1K3R w HA - 0 1",
         makeCastle(D1, A1), false, true},
        {"960: the rook shields the king's square", "4k3/8/8/8/8/8/8/rRK5 w B - 0 1",
         makeCastle(C1, B1), false, true},
        {"960: standard text is no castling here", "r3k2r/8/8/8/8/8/8/R3K2R w HA - 0 1",
         makeCastle(E1, G1), false, true},
        {"standard text in standard chess only", "r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1",
         makeCastle(E1, H1), false},
    };
    for (const Case& c : cases) {
        Position& pos = setPosition(c.fen, c.chess960);
        setNodeMoves(pos, c.move, MOVE_NONE, MOVE_NONE);
        std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_NORMAL);
        std::vector<Move> legal = legalMoves(pos);
        // The row itself is tested first: its fits value has to agree with the legal move
        // generator before it is used to judge the picker.
        EXPECT_EQ(contains(legal, c.move), c.fits) << c.name;
        ASSERT_FALSE(drawn.empty()) << c.name;
        EXPECT_EQ(drawn[0].move == c.move && drawn[0].stage == STAGE_HASH, c.fits) << c.name;
        EXPECT_EQ(sorted(movesOf(drawn)), sorted(legal)) << c.name;
        // The same checks, silently, for a killer.
        if (isTactical(c.move)) continue;
        // With the hash slot emptied, the move can reach the killer stage only through its killer
        // slot. Tactical moves were skipped because killers are quiet by rule.
        setNodeMoves(pos, MOVE_NONE, c.move, MOVE_NONE);
        drawn = drain(pos, *si, 3, LIST_NORMAL);
        EXPECT_EQ(stageOf(drawn, c.move) == STAGE_KILLERS, c.fits) << c.name;
        EXPECT_EQ(sorted(movesOf(drawn)), sorted(legal)) << c.name;
    }
}

// A hash move that fails its test goes to the dump file only, through the search's report,
// with the table's lock (0 when the table has no entry for the position).
TEST_F(PickerTest, FailedHashMoveIsReportedInTheDumpFile) {
    TempDir dir;
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    // The change of directory comes before logsOpen, so that the dump file is created inside the
    // temporary directory, where it is read back later.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    logsOpen();

    Position& pos = setPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EngineState& e = testEngine();
    transClear(e.tt);
    Move stale = makeMove(B1, C3, KNIGHT, EMPTY);
    setNodeMoves(pos, stale, MOVE_NONE, MOVE_NONE);
    SearchContext& ctx = testSearch();
    testing::internal::CaptureStdout();
    std::vector<Move> first = movesOf(drain(pos, *si, 3, LIST_NORMAL, badHashMoveReport(ctx)));
    // The first drain ran on a cleared table and must report lock 0. This entry, stored without a
    // move, gives the second drain a lock to report for the same stale move.
    transStore(e.tt, pos.hash, 3, 40, 10000, MOVE_NONE);
    std::vector<Move> second = movesOf(drain(pos, *si, 3, LIST_NORMAL, badHashMoveReport(ctx)));
    std::string printed = testing::internal::GetCapturedStdout();

    logsClose();
    // The old directory is restored before the results are checked, so that a failed assertion
    // further down cannot leave later tests in the temporary one.
    ASSERT_EQ(chdir(oldDir), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(sorted(first), sorted(legalMoves(pos)));
    EXPECT_EQ(sorted(second), sorted(legalMoves(pos)));

    std::string dump = readFile(dir.file("dumpfile.txt"));
    // The lock is the upper half of the 64-bit key. The entry was stored under this same key, so
    // both locks must read alike.
    const std::string hashLock = keyToHex(pos.hash >> 32), tableLock = hashLock;
    std::string header =
        "trans move failed = b1c3\nfrom = 1, to = 18, pc = 2, capt = 0, prom = 0\n";
    std::string noEntry =
        header + "hashlock = " + hashLock + ", transhashlock = 0x0000000000000000\n";
    std::string withEntry =
        header + "hashlock = " + hashLock + ", transhashlock = " + tableLock + "\n";
    size_t at = dump.find(noEntry);
    ASSERT_NE(at, std::string::npos) << dump;
    // The search starts behind the first report, so the two must stand in the order of the drains.
    EXPECT_NE(dump.find(withEntry, at + noEntry.size()), std::string::npos) << dump;
    // Empties the table again so the entry stored here does not reach later tests.
    transClear(e.tt);
}

// Evasion scores, by the sign of the remaining depth.
TEST_F(PickerTest, EvasionScores) {
    // The queen on d3 checks; c2xd3 and Kxd3 capture it, a bishop can take a defended pawn.
    Position& pos = setPosition("4k3/8/8/8/8/3q4/2P1K3/8 w - - 0 1");
    Move pawnTakes = findMove(pos, "c2d3");
    Move kingTakes = findMove(pos, "e2d3");
    Move kingSteps = findMove(pos, "e2f2");
    si->heur.history[WHITE * 512 + KING * 64 + F2] = 77;

    // Each call drains a new picker, so it sees the history, hash move and killers as they are set
    // at that moment.
    auto scoreOf = [&](int depth, Move m) {
        for (const Drawn& d : drain(pos, *si, depth, LIST_EVASIONS))
            if (d.move == m) return d.score;
        ADD_FAILURE() << "missing " << moveToString(m);
        return 0;
    };
    // A capture scores six times the captured kind minus the capturing kind: pawn takes queen is 5
    // * 6 - 1 = 29 and king takes queen 5 * 6 - 6 = 24. With no depth left each capture gets 16384
    // on top, without regard to the exchange, and a quiet move scores its bare history.
    EXPECT_EQ(scoreOf(0, pawnTakes), 29 + 16384);
    EXPECT_EQ(scoreOf(-2, kingTakes), 24 + 16384);
    EXPECT_EQ(scoreOf(0, kingSteps), 77);

    EXPECT_EQ(scoreOf(2, pawnTakes), 29 + 32768);
    // Queen below king: the exchange decides, and nothing defends d3.
    EXPECT_EQ(scoreOf(2, kingTakes), 24 + 32768);
    setNodeMoves(pos, kingSteps, MOVE_NONE, MOVE_NONE);
    // With depth left the hash move gets 49152, above the 32768 of a good capture. At depth 0 the
    // same move falls back to its history of 77.
    EXPECT_EQ(scoreOf(2, kingSteps), 49152);
    EXPECT_EQ(scoreOf(0, kingSteps), 77);
    setNodeMoves(pos, MOVE_NONE, kingSteps, MOVE_NONE);
    EXPECT_EQ(scoreOf(2, kingSteps), 16388);

    std::vector<Drawn> drawn = drain(pos, *si, 2, LIST_EVASIONS);
    EXPECT_EQ(drawn[0].move, pawnTakes);
    MovePicker picker;
    pickerInit(pos, picker, si->heur, si->hashMove[pos.ply], si->killers[pos.ply], 2,
               LIST_EVASIONS);
    // A single draw is enough to fill the list, since all evasions are generated and scored
    // together. The count must therefore equal the number of legal moves already.
    pickerNext(pos, picker, pinnedPieces(pos, WHITE), captureTargets(pos));
    EXPECT_EQ(picker.list.count, int(legalMoves(pos).size()));
}

TEST_F(PickerTest, EvasionCapturesRankedByExchange) {
    // The bishop on b4 checks and is defended by a5: Nxb4 needs no exchange test, Qxb4 loses.
    Position& pos = setPosition("4k3/8/3Q4/p7/1b6/8/N7/4K3 w - - 0 1");
    Move knightTakes = findMove(pos, "a2b4");
    Move queenTakes = findMove(pos, "d6b4");
    std::vector<Drawn> drawn = drain(pos, *si, 3, LIST_EVASIONS);
    // drawn is captured by reference, so after it is assigned again for the promotion position the
    // same lambda reads the new scores.
    auto scoreOf = [&](Move m) {
        for (const Drawn& d : drawn)
            if (d.move == m) return d.score;
        return -1;
    };
    // Knight takes bishop is 16 + 32768 = 32784. The queen would be lost to a5xb4, so her capture
    // gets 13 - 16384 = -16371, which puts it below a quiet move without any history.
    EXPECT_EQ(scoreOf(knightTakes), 3 * 6 - 2 + 32768);
    EXPECT_EQ(scoreOf(queenTakes), 3 * 6 - 5 - 16384);
    EXPECT_EQ(drawn[0].move, knightTakes);

    // The rook on a8 checks along the file: b7xa8 promoting to a queen is good, to a knight bad.
    Position& promo = setPosition("r3k3/1P6/8/8/8/8/8/K7 w - - 0 1");
    Move toQueen = findMove(promo, "b7a8q");
    Move toKnight = findMove(promo, "b7a8n");
    drawn = drain(promo, *si, 3, LIST_EVASIONS);
    // A promotion adds the kind of the new piece: 5 + 24 - 1 = 28 for the queen and 2 + 24 - 1 =
    // 25 for the knight. The under-promotion is lowered by 16384 although it captures a rook.
    EXPECT_EQ(scoreOf(toQueen), 5 + 6 * 4 - 1 + 32768);
    EXPECT_EQ(scoreOf(toKnight), 2 + 6 * 4 - 1 - 16384);
    EXPECT_EQ(drawn[0].move, toQueen);
}

}  // namespace
