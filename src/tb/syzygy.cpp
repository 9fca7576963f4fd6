#include "tb/syzygy.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "board/tables.h"
#include "movegen/movegen.h"

#if CORVANTH_TABLEBASES
#include <tbprobe.h>
#endif

const char* tbWdlName(TbWdl wdl) {
    static const char* const names[5] = {"Loss", "BlessedLoss", "Draw", "CursedWin", "Win"};
    return names[int(wdl) + 2];
}

char tbPathSeparator() {
#ifdef _WIN32
    return ';';
#else
    return ':';
#endif
}

int tbWinRank(bool rule50) { return rule50 ? 900 : 1; }

int tbScore(TbWdl wdl, int ply, bool rule50) {
    const int w = int(wdl), draws = rule50 ? 1 : 0;
    return w > draws ? TB_WIN_SCORE - ply : w < -draws ? ply - TB_WIN_SCORE : 0;
}

bool tbFilterRoot(const TbRootRanking& ranking, bool rule50, MoveList& list, int& score) {
    int ranks[MAX_MOVES];
    int best = -1000000;
    for (int k = 0; k < list.count; ++k) {
        int i = 0;
        while (i < ranking.ranked.count && ranking.ranked.moves[i].move != list.moves[k].move) ++i;
        if (i == ranking.ranked.count) return false;
        ranks[k] = ranking.ranked.moves[i].score;
        if (ranks[k] > best) best = ranks[k];
    }
    int kept = 0;
    for (int k = 0; k < list.count; ++k)
        if (ranks[k] == best) list.moves[kept++] = list.moves[k];
    list.count = kept;
    // The root's side moves first: its outcome is the child's, one ply on.
    const int win = tbWinRank(rule50);
    score = best >= win ? TB_WIN_SCORE - 1 : best <= -win ? 1 - TB_WIN_SCORE : 0;
    return true;
}

namespace {

// The folders of a path, without empty ones: the prober reads past the end of its copy of a
// path that starts or ends with a separator or holds two together.
std::vector<std::string> foldersOf(const std::string& path) {
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(tbPathSeparator(), start);
        if (end == std::string::npos) end = path.size();
        if (end > start) folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::string joined(const std::vector<std::string>& folders, char separator) {
    std::string text;
    for (const std::string& folder : folders)
        text += (text.empty() ? "" : std::string(1, separator)) + folder;
    return text;
}

// The folders that cannot be listed, blank-separated.
std::string unreadableFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> unreadable;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::directory_iterator listing(folder, error);
        if (error) unreadable.push_back(folder);
    }
    return joined(unreadable, ' ');
}

}  // namespace

#if !CORVANTH_TABLEBASES

bool tbBuiltIn() { return false; }

void tbLoad(Tablebases& tb, const std::string& path) {
    tb = Tablebases{};
    if (path == "<empty>") return;
    tb.path = joined(foldersOf(path), tbPathSeparator());
    tb.unreadable = unreadableFolders(foldersOf(path));
}

bool tbProbeWdl(const Tablebases&, const Position&, TbWdl&) { return false; }
bool tbRankRoot(const Tablebases&, const Position&, bool, TbRootRanking&) { return false; }
bool tbProbePosition(const Tablebases&, const Position&, TbPosition&) { return false; }

#else

namespace {

// The prober numbers squares as the board does (a1 = 0) and takes white as `true`.
struct ProbeBoards {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool whiteToMove;
};

ProbeBoards boardsOf(const Position& pos) {
    return {
        pos.occupied[WHITE], pos.occupied[BLACK], pos.kings,
        pos.queens,          pos.rooks,           pos.bishops,
        pos.knights,         pos.pawns,           pos.epSquare < 0 ? 0u : unsigned(pos.epSquare),
        pos.side == WHITE};
}

bool probeable(const Tablebases& tb, const Position& pos) {
    return pos.castle == 0 && popcount(pos.occupied[2]) <= tb.largest;
}

TbWdl wdlOf(unsigned result) { return TbWdl(int(result) - 2); }

// Fathom's promotion codes: 1 queen, 2 rook, 3 bishop, 4 knight.
constexpr int promotionKind[5] = {EMPTY, QUEEN, ROOK, BISHOP, KNIGHT};

Move legalMove(const MoveList& legal, unsigned from, unsigned to, unsigned promotes) {
    for (int i = 0; i < legal.count; ++i) {
        const Move m = legal.moves[i].move;
        if (unsigned(moveFrom(m)) == from && unsigned(moveTo(m)) == to &&
            moveProm(m) == promotionKind[promotes & 7])
            return m;
    }
    return MOVE_NONE;
}

// Whether a position since the last capture or pawn move occurred twice: a winning side that
// has repeated must make progress, not trust the search to.
bool repeatedSinceZeroing(const Position& pos) {
    const int first = pos.historyCount - pos.fifty < 0 ? 0 : pos.historyCount - pos.fifty;
    for (int i = pos.historyCount; i >= first + 4; --i)
        for (int j = i - 4; j >= first; j -= 2)
            if (pos.keyHistory[i] == pos.keyHistory[j]) return true;
    return false;
}

// Pieces, one per entry of `kinds` after the two kings: white's first, then black's.
struct Material {
    int kinds[7];
    int colours[7];
    int count = 0;
};

Bitboard attacksFrom(int kind, int colour, int s, Bitboard occ) {
    return kind == PAWN ? pawnAttacks[s][colour] : pieceAttacks(kind, s, occ);
}

// A position with the material in which no piece attacks an enemy piece, so that the prober's
// answer comes from this table and not from a capture into a smaller one. Squares are tried in
// a scattered order; the first that keeps the peace is taken.
bool quietPosition(const Material& m, ProbeBoards& out) {
    int squares[7];
    Bitboard occ = 0;
    for (int p = 0; p < m.count; ++p) {
        squares[p] = -1;
        for (int i = 0; i < 64 && squares[p] < 0; ++i) {
            const int s = (i * 29 + 27) & 63;
            if ((occ & bit(s)) || (m.kinds[p] == PAWN && (rankOf(s) == 0 || rankOf(s) == 7)))
                continue;
            const Bitboard with = occ | bit(s);
            bool peace = true;
            for (int q = 0; q < p && peace; ++q) {
                if (m.colours[q] == m.colours[p]) continue;
                peace = !(attacksFrom(m.kinds[p], m.colours[p], s, with) & bit(squares[q])) &&
                        !(attacksFrom(m.kinds[q], m.colours[q], squares[q], with) & bit(s));
            }
            // A piece placed later can only block lines, never open one.
            if (peace) {
                squares[p] = s;
                occ = with;
            }
        }
        if (squares[p] < 0) return false;
    }
    out = ProbeBoards{};
    uint64_t* const byKind[] = {nullptr,    &out.pawns,  &out.knights, &out.bishops,
                                &out.rooks, &out.queens, &out.kings};
    for (int p = 0; p < m.count; ++p) {
        const Bitboard b = bit(squares[p]);
        (m.colours[p] == WHITE ? out.white : out.black) |= b;
        *byKind[m.kinds[p]] |= b;
    }
    out.whiteToMove = true;
    return true;
}

// The ways to give `size` pieces among the five kinds (counts queen, rook, bishop, knight,
// pawn), appended to `out`.
void sides(int size, int kind, std::array<int, 5>& counts, std::vector<std::array<int, 5> >& out) {
    if (kind == 4) {
        counts[4] = size;
        out.push_back(counts);
        return;
    }
    for (int n = size; n >= 0; --n) {
        counts[kind] = n;
        sides(size - n, kind + 1, counts, out);
    }
}

// Every material of `pieces` pieces, each pair of sides once: a quiet position of it probed,
// which maps its table when there is one. Returns the tables that answered.
int mapTables(int pieces) {
    constexpr int kinds[5] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
    int found = 0;
    for (int white = pieces - 2; white >= pieces - 2 - white; --white) {
        const int black = pieces - 2 - white;
        std::vector<std::array<int, 5> > ws, bs;
        std::array<int, 5> counts{};
        sides(white, 0, counts, ws);
        sides(black, 0, counts, bs);
        for (size_t i = 0; i < ws.size(); ++i)
            for (size_t j = white == black ? i : 0; j < bs.size(); ++j) {
                Material m;
                m.kinds[0] = KING, m.colours[0] = WHITE;
                m.kinds[1] = KING, m.colours[1] = BLACK;
                m.count = 2;
                for (int k = 0; k < 5; ++k) {
                    for (int n = 0; n < ws[i][k]; ++n)
                        m.kinds[m.count] = kinds[k], m.colours[m.count++] = WHITE;
                    for (int n = 0; n < bs[j][k]; ++n)
                        m.kinds[m.count] = kinds[k], m.colours[m.count++] = BLACK;
                }
                ProbeBoards p;
                if (quietPosition(m, p) &&
                    tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights,
                                 p.pawns, 0, 0, 0, p.whiteToMove) != TB_RESULT_FAILED)
                    ++found;
            }
    }
    return found;
}

}  // namespace

bool tbBuiltIn() { return true; }

void tbLoad(Tablebases& tb, const std::string& text) {
    const std::vector<std::string> folders = foldersOf(text == "<empty>" ? "" : text);
    const std::string path = joined(folders, tbPathSeparator());
    // No folder unloads ("<empty>" is the GUIs' word for none). The prober then keeps its old
    // table list and size, which must not be probed.
    if (path.empty()) {
        if (!tb.path.empty()) tb_init("");
        tb = Tablebases{};
        return;
    }
    if (path == tb.path) {
        tb.unreadable = unreadableFolders(folders);
        return;
    }
    tb = Tablebases{};
    tb.path = path;
    tb.unreadable = unreadableFolders(folders);
    tb_init(path.c_str());
    for (int pieces = 3; pieces <= int(TB_LARGEST); ++pieces) {
        const int n = mapTables(pieces);
        tb.tables += n;
        if (n > 0) tb.largest = pieces;
    }
}

bool tbProbeWdl(const Tablebases& tb, const Position& pos, TbWdl& wdl) {
    if (!probeable(tb, pos)) return false;
    const ProbeBoards b = boardsOf(pos);
    const unsigned r = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                    b.knights, b.pawns, 0, 0, b.ep, b.whiteToMove);
    if (r == TB_RESULT_FAILED) return false;
    wdl = wdlOf(r);
    return true;
}

bool tbRankRoot(const Tablebases& tb, const Position& pos, bool rule50, TbRootRanking& out) {
    out.ranked.count = 0;
    if (!probeable(tb, pos)) return false;
    MoveList legal;
    genLegal(pos, legal);
    if (legal.count == 0) return false;
    const ProbeBoards b = boardsOf(pos);
    TbRootMoves moves;  // about 100 KB
    const unsigned fifty = unsigned(pos.fifty < 0 ? 0 : pos.fifty > 255 ? 255 : pos.fifty);
    out.byDtz = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                  b.knights, b.pawns, fifty, 0, b.ep, b.whiteToMove,
                                  repeatedSinceZeroing(pos), rule50, &moves) != 0;
    if (!out.byDtz &&
        !tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                           b.pawns, fifty, 0, b.ep, b.whiteToMove, rule50, &moves))
        return false;
    if (int(moves.size) != legal.count) return false;
    for (int i = 0; i < legal.count; ++i) {
        const Move m = legal.moves[i].move;
        int rank = 0;
        bool matched = false;
        for (unsigned k = 0; k < moves.size && !matched; ++k) {
            const TbMove t = moves.moves[k].move;
            if (legalMove(legal, TB_MOVE_FROM(t), TB_MOVE_TO(t), TB_MOVE_PROMOTES(t)) == m) {
                rank = moves.moves[k].tbRank;
                matched = true;
            }
        }
        if (!matched) return false;
        out.ranked.moves[out.ranked.count++] = {m, rank};
    }
    return true;
}

bool tbProbePosition(const Tablebases& tb, const Position& pos, TbPosition& out) {
    out = TbPosition{};
    if (!probeable(tb, pos)) return false;
    MoveList legal;
    genLegal(pos, legal);
    const ProbeBoards b = boardsOf(pos);
    unsigned results[TB_MAX_MOVES];
    const unsigned fifty = unsigned(pos.fifty < 0 ? 0 : pos.fifty > 255 ? 255 : pos.fifty);
    const unsigned r = tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                     b.knights, b.pawns, fifty, 0, b.ep, b.whiteToMove, results);
    if (r == TB_RESULT_FAILED) return false;
    if (legal.count == 0) {
        out.wdl = inCheck(pos) ? TbWdl::Loss : TbWdl::Draw;
        return true;
    }
    out.wdl = wdlOf(TB_GET_WDL(r));
    out.dtz = int(TB_GET_DTZ(r));
    for (int k = 0; results[k] != TB_RESULT_FAILED; ++k) {
        const unsigned x = results[k];
        const Move m = legalMove(legal, TB_GET_FROM(x), TB_GET_TO(x), TB_GET_PROMOTES(x));
        if (m == MOVE_NONE) return false;
        out.moves[out.count++] = {m, wdlOf(TB_GET_WDL(x)), int(TB_GET_DTZ(x))};
    }
    return out.count == legal.count;
}

#endif
