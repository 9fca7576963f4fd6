// The evaluation's weights: every linear term's (opening, endgame) value, in one list. The enum
// of weights, their values, their names and the trace's counts all come from this list; the
// term code adds weights by name and never writes a value of its own. What is not linear (the
// king danger, the passed pawns' path product, the drawn material) stays a function, with its
// coefficients named below the list.
#pragma once

#include <cstdint>

// An opening and an endgame value together.
struct Score {
    int32_t opening = 0;
    int32_t endgame = 0;
    constexpr Score& operator+=(Score s) {
        opening += s.opening;
        endgame += s.endgame;
        return *this;
    }
    constexpr Score operator+(Score s) const { return {opening + s.opening, endgame + s.endgame}; }
    constexpr Score operator-(Score s) const { return {opening - s.opening, endgame - s.endgame}; }
    constexpr Score operator*(int n) const { return {opening * n, endgame * n}; }
    constexpr bool operator==(const Score&) const = default;
};

// X(NAME, opening, endgame), grouped by the term that adds them. Placement values are white's
// (black's mirror them); each counts a shape of the square, so a weight is one number however
// many squares it covers. Material weights have one value for both phases: the material table
// holds one score.
// clang-format off
#define CORVANTH_EVAL_WEIGHTS(X)                                                                \
    /* placement: the shapes are in placement.h */                                             \
    X(PAWN_CENTRE_FILE, 6, -3)          /* times the file's centre shape */                    \
    X(KNIGHT_CENTRE, 11, 2)             /* times the knight's file and rank shape */           \
    X(KNIGHT_ADVANCE, 11, 0)            /* times the knight's rank shape, deep is better */    \
    X(KNIGHT_CORNER, -100, 0)           /* on the far corners a8 / h8 */                       \
    X(BISHOP_CENTRE, 5, 2)              /* times the file and rank centre shapes */            \
    X(BISHOP_BACK_RANK, -8, 0)                                                                 \
    X(BISHOP_LONG_DIAGONAL, 12, 0)                                                             \
    X(ROOK_FILE, 3, 0)                  /* times the rook's file shape */                      \
    X(QUEEN_CENTRE, 3, 3)               /* times the file and rank centre shapes */            \
    X(QUEEN_BACK_RANK, -6, 0)                                                                  \
    X(KING_FILE, 15, 0)                 /* times the king's file shape (b and g best) */       \
    X(KING_CENTRE, 0, 13)               /* times the file and rank centre shapes */            \
    /* tempo */                                                                                \
    X(TEMPO, 20, 10)                                                                           \
    /* trapped and blocked pieces */                                                           \
    X(TRAPPED_ROOK, -60, 0)             /* shut in by its own uncastled king */                \
    X(TRAPPED_BISHOP, -60, 0)           /* behind an enemy pawn on a6 / a7 / h6 / h7 */        \
    X(BLOCKED_CENTRE_PAWN, -60, 0)      /* d or e pawn at home with the square ahead taken */  \
    /* material */                                                                             \
    X(PAWN_VALUE, 100, 100)                                                                    \
    X(KNIGHT_VALUE, 325, 325)                                                                  \
    X(BISHOP_VALUE, 325, 325)                                                                  \
    X(ROOK_VALUE, 500, 500)                                                                    \
    X(QUEEN_VALUE, 975, 975)                                                                   \
    X(BISHOP_PAIR, 50, 50)                                                                     \
    X(BISHOP_PAIR_DOWN_HEAVY, 10, 10)   /* the pair alone, against more rooks or queens */     \
    /* lone heavy piece against minors and pawns; less per heavy pair both sides keep */       \
    X(ROOK_VS_MINOR_PAWNS, 20, 20)      /* rook against a minor and two pawns */               \
    X(ROOK_VS_MINOR_PAWNS_HEAVY, -20, -20)                                                     \
    X(ROOK_PAWN_VS_MINORS, 30, 30)      /* rook and pawn against two minors */                 \
    X(ROOK_PAWN_VS_MINORS_HEAVY, -30, -30)                                                     \
    X(QUEEN_VS_ROOK_MINOR_PAWNS, 10, 10) /* queen against rook, minor and two pawns */         \
    X(QUEEN_VS_ROOK_MINOR_PAWNS_HEAVY, -20, -20)                                               \
    /* pawn structure */                                                                       \
    X(DOUBLED_PAWN, -8, -10)                                                                   \
    X(BACKWARD_PAWN, -15, -10)                                                                 \
    X(BACKWARD_OPEN_PAWN, -15, 0)       /* more, with no enemy pawn in front */                \
    X(ISOLATED_PAWN, -12, -10)                                                                 \
    X(ISOLATED_OPEN_PAWN, -16, 0)       /* more, with no enemy pawn in front */                \
    X(CANDIDATE_PAWN, 10, 5)            /* every candidate, and more by its rank (on the */    \
    X(CANDIDATE_RANK_4, 9, 4)           /* seventh an open pawn is passed: no pawn stands */   \
    X(CANDIDATE_RANK_5, 23, 11)         /* on the eighth to hold it) */                        \
    X(CANDIDATE_RANK_6, 54, 27)                                                                \
    /* pieces: mobility per square reached that no own piece holds */                          \
    X(KNIGHT_MOBILITY, 1, 4)                                                                   \
    X(BISHOP_MOBILITY, 5, 4)                                                                   \
    X(ROOK_MOBILITY, 3, 3)                                                                     \
    X(QUEEN_MOBILITY, 2, 1)                                                                    \
    /* outposts on the c and f files and in the centre, counted x2 when a pawn holds them */   \
    /* and x3 when no enemy minor can challenge them */                                        \
    X(KNIGHT_OUTPOST, 16, 0)                                                                   \
    X(KNIGHT_OUTPOST_CENTRE, 22, 0)                                                            \
    X(BISHOP_OUTPOST, 11, 0)                                                                   \
    X(BISHOP_OUTPOST_CENTRE, 14, 0)                                                            \
    X(ROOK_HALF_OPEN_FILE, 10, 10)                                                             \
    X(ROOK_OPEN_FILE, 30, 20)                                                                  \
    X(ROOK_ON_KING_FILE, 30, 0)         /* an open or half-open file, the king to attack */    \
    X(ROOK_BESIDE_KING_FILE, 10, 0)                                                            \
    X(ROOK_SEVENTH, 20, 40)             /* with pawns there or the king shut in behind */      \
    X(QUEEN_SEVENTH, 10, 20)                                                                   \
    /* king safety: the linear part */                                                         \
    X(KING_COVER, -12, 0)               /* times the pawn cover count */                       \
    /* passed pawns: every passer, and more by its rank */                                     \
    X(PASSED_PAWN, 20, 10)                                                                     \
    X(PASSED_RANK_4, 12, 6)                                                                    \
    X(PASSED_RANK_5, 31, 15)                                                                   \
    X(PASSED_RANK_6, 72, 36)                                                                   \
    X(PASSED_RANK_7, 120, 60)                                                                  \
    /* space */                                                                                \
    X(SPACE, 10, 0)                     /* per safe square behind the pawns, twice if covered */

enum Weight : int {
#define CORVANTH_WEIGHT_ENUM(name, o, e) W_##name,
    CORVANTH_EVAL_WEIGHTS(CORVANTH_WEIGHT_ENUM)
#undef CORVANTH_WEIGHT_ENUM
    WEIGHT_COUNT
};
// clang-format on

inline constexpr Score weightValue[WEIGHT_COUNT] = {
#define CORVANTH_WEIGHT_VALUE(name, o, e) Score{o, e},
    CORVANTH_EVAL_WEIGHTS(CORVANTH_WEIGHT_VALUE)
#undef CORVANTH_WEIGHT_VALUE
};

inline constexpr const char* weightName[WEIGHT_COUNT] = {
#define CORVANTH_WEIGHT_NAME(name, o, e) #name,
    CORVANTH_EVAL_WEIGHTS(CORVANTH_WEIGHT_NAME)
#undef CORVANTH_WEIGHT_NAME
};

// The parts of the score that are no weight times a count; the trace gives what each added.
enum NonlinearPart : int {
    PART_KING_DANGER,    // aggression * danger^2 / 20 off the opening
    PART_PASSER_PATH,    // a passer's rank scale times its path and king distances, endgame
    PART_MATERIAL_DRAW,  // a drawn combination's material balance taken back
    PART_COUNT
};

inline constexpr const char* nonlinearPartName[PART_COUNT] = {"king danger", "passed pawn path",
                                                              "drawn material"};

// Coefficients of the non-linear parts.
namespace kingDanger {
// What an attacker of each kind adds to the attack tally's weight sum.
inline constexpr int KNIGHT_ATTACK = 2, BISHOP_ATTACK = 2, ROOK_ATTACK = 3, QUEEN_ATTACK = 5;
inline constexpr int MIN_ATTACKERS = 2;          // fewer is no real attack
inline constexpr int QUEEN_CONTACT_TO_MOVE = 6;  // per supported, undefended queen contact
inline constexpr int QUEEN_CONTACT = 3;          // the same, the defender to move
inline constexpr int QUEEN_CHECK = 2;            // per safe checking square of the queen
inline constexpr int PIECE_CHECK = 1;            // of a rook, a bishop or a knight
inline constexpr int DISCOVERED = 3;             // per piece that uncovers a slider on the king
inline constexpr int DIVISOR = 20;               // penalty = aggression * danger^2 / DIVISOR
}  // namespace kingDanger

// The passed pawn's path: its rank's scale times the sum below, over 128, added to the endgame.
inline constexpr int passedScale[8] = {0, 0, 0, 13, 34, 77, 128, 0};
namespace passer {
inline constexpr int ENEMY_KING_DISTANCE = 40;  // per step from the enemy king to the stop square
inline constexpr int OWN_KING_DISTANCE = 20;    // taken off per step from the own king
inline constexpr int UNSTOPPABLE = 800;         // pawn ending: the king cannot catch it
inline constexpr int FREE_PATH_DEFENDED = 80;   // no enemy piece on or attacking the path
inline constexpr int FREE_PATH = 70;            // the same, some path square undefended
inline constexpr int ATTACKED_PATH_DEFENDED = 60;
inline constexpr int ATTACKED_PATH = 40;
inline constexpr int BLOCKED_PATH_DEFENDED = 10;
inline constexpr int NO_OWN_BLOCKER = 10;
inline constexpr int PAWN_PROTECTED = 10;
inline constexpr int PAWN_SUPPORTED_AHEAD = 15;  // a pawn guards the stop square
inline constexpr int DIVISOR = 128;
}  // namespace passer

// The game phase from the pieces on the board, MAX_PHASE (24) at the start.
namespace phaseWeight {
inline constexpr int KNIGHT = 1, BISHOP = 1, ROOK = 2, QUEEN = 4;
}
