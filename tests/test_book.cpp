// Opening book: lookup in real Polyglot files written here entry by entry, the weighted draw,
// move text with castling and promotions, damaged files, and the engine's use of the book.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/movetext.h"
#include "book/book.h"
#include "movegen/movegen.h"
#include "platform/file.h"
#include "support.h"
#include "uci/options.h"

namespace {

// This is both the hash the engine must compute for the start position and the key written into
// test entries. Its top byte 0x46 puts it below 2^63, while the key after e2e4 starts with 0x82
// and lies above, so the two together exercise both halves of the unsigned range.
constexpr uint64_t START_KEY = 0x463b96181691fc9cULL;
constexpr uint64_t AFTER_E2E4_KEY = 0x823c9b50fd114196ULL;

// One book record as numbers; encode lays it out as file bytes and adds the learn field, which is
// not held here.
struct Entry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// Polyglot move: to-file, to-rank, from-file, from-rank, promotion, three bits each.
uint16_t pgMove(const char* text, int prom = 0) {
    // The text must hold two lower-case squares, since nothing is checked. For "e2e4" the values
    // are ff 4, fr 1, tf 4, tr 3, giving 4 + 24 + 256 + 512 = 796, or 0x31C. Castling is written
    // as the king taking its own rook, such as e1h1, and prom runs from 1 for a knight to 4 for a
    // queen.
    int ff = text[0] - 'a', fr = text[1] - '1', tf = text[2] - 'a', tr = text[3] - '1';
    return uint16_t(tf | (tr << 3) | (ff << 6) | (fr << 9) | (prom << 12));
}

// Writes 8 + 2 + 2 + 4 = 16 bytes for each entry in the order given. It does not sort, so callers
// that use it directly pass one key only; lists with mixed keys go through writeBook.
std::string encode(const std::vector<Entry>& entries) {
    std::string bytes;
    for (const Entry& en : entries) {
        // The highest byte goes first whatever the byte order of the machine: the shifts run 56,
        // 48 down to 0, so START_KEY begins with the bytes 46 3b 96.
        for (int i = 7; i >= 0; --i) bytes += char((en.key >> (8 * i)) & 0xFF);
        bytes += char(en.move >> 8);
        bytes += char(en.move & 0xFF);
        bytes += char(en.weight >> 8);
        bytes += char(en.weight & 0xFF);
        bytes += std::string(4, '\0');  // learn
    }
    return bytes;
}

// Entries are sorted by key, keeping the given order among equal keys as Polyglot does.
void writeBook(const std::string& path, std::vector<Entry> entries) {
    // A stable sort is needed because the order among equal keys carries meaning: the tests of
    // zero weights and of the 255-entry cap expect the entry given first to stay first. The list
    // is taken by value, so the caller's own order is left alone.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    writeFile(path, encode(entries));
}

class BookTest : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it must stay declared after it: members are built in declaration
    // order.
    std::string path = dir.file("book.bin");

    void SetUp() override { testEngine(); }
    void TearDown() override { bookOpen(testEngine().book, "corvanthbook.bin"); }

    void open(const std::vector<Entry>& entries) {
        writeBook(path, entries);
        openFile(path);
    }
    void openFile(const std::string& file) { bookOpen(testEngine().book, file.c_str()); }
    std::string probe(const char* fen) {
        setPosition(fen);
        MoveList list;
        Move m = bookMove(testEngine().book, testEngine().pos, list);
        return m ? moveToString(m) : "none";
    }
};

TEST_F(BookTest, KeysOfTheStartPositionMatchThePublishedBookKeys) {
    EXPECT_EQ(setPosition("startpos").hash, START_KEY);
    // The FEN names e3 as the en passant square, but no black pawn stands next to e4. A Polyglot
    // key counts that file only when a pawn is placed to capture, so the expected key has no en
    // passant part.
    EXPECT_EQ(setPosition("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1").hash,
              AFTER_E2E4_KEY);
}

TEST_F(BookTest, FindsTheEntriesOfThePositionWhereverTheyLieInTheFile) {
    const char* afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // Other keys below and above the wanted ones put them first, in the middle and last.
    struct Case {
        int below, above;
    } cases[] = {{0, 0}, {0, 9}, {9, 0}, {4, 5}, {1, 30}, {31, 2}};
    for (const Case& c : cases) {
        std::vector<Entry> entries;
        for (int i = 0; i < c.below; ++i)
            entries.push_back({AFTER_E2E4_KEY - 1000 - i, pgMove("a2a3"), 1});
        for (int i = 0; i < c.above; ++i)
            entries.push_back({AFTER_E2E4_KEY + 1000 + i, pgMove("a2a3"), 1});
        entries.push_back({AFTER_E2E4_KEY, pgMove("e7e5"), 1});
        open(entries);
        EXPECT_EQ(probe(afterE4), "e7e5") << c.below << " below, " << c.above << " above";
        EXPECT_EQ(probe("startpos"), "none") << c.below << " below, " << c.above << " above";
    }
}

TEST_F(BookTest, KeysAboveTheSignedRangeCompareUnsigned) {
    // The start key is below 2^63; a key above it must sort after, not before.
    open({{START_KEY, pgMove("e2e4"), 1},
          {0xF000000000000000ULL, pgMove("a2a3"), 1},
          {0x8000000000000001ULL, pgMove("a2a3"), 1}});
    EXPECT_EQ(probe("startpos"), "e2e4");
}

TEST_F(BookTest, DrawIsWeightedByTheClockReading) {
    struct Case {
        std::vector<uint16_t> weights;
        uint64_t t;
        int chosen;
    } cases[] = {
        {{1, 3}, 0, 0},        // r = 0: the first weight already exceeds it
        {{1, 3}, 1, 1},        // r = 4 * 1 / 2 = 2
        {{1, 3}, 1001, 1},     // only t mod n counts
        {{0, 0, 0}, 2, 0},     // every weight 0: the first candidate
        {{5, 0, 5}, 2, 2},     // r = 20 / 3 = 6: the zero weight is passed over
        {{2, 2, 2, 2}, 3, 3},  // r = 8 * 3 / 4 = 6: running 8 > 6 at the last
        {{7}, 12345, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bookPick(c.weights.data(), int(c.weights.size()), c.t), c.chosen)
            << "t=" << c.t << " first weight " << c.weights[0];
    // The largest weights of the largest list must not overflow the sum.
    std::vector<uint16_t> heavy(255, 65535);
    EXPECT_EQ(bookPick(heavy.data(), 255, 254), 254);
}

TEST_F(BookTest, AlwaysGivesOneOfTheCandidates) {
    open({{START_KEY, pgMove("e2e4"), 1}, {START_KEY, pgMove("d2d4"), 3}});
    std::string m = probe("startpos");
    // Both answers are accepted because the draw depends on the clock; the exact choice for a
    // given reading is checked through bookPick instead.
    EXPECT_TRUE(m == "e2e4" || m == "d2d4") << m;
}

TEST_F(BookTest, OnlyTheFirst255EntriesOfAPositionAreCandidates) {
    // The first candidate has weight 0 and the next 254 illegal moves of weight 0; the 256th
    // holds all the weight. Within the cap the sum is 0 and the first candidate is played.
    std::vector<Entry> entries{{START_KEY, pgMove("d2d4"), 0}};
    for (int i = 0; i < 254; ++i) entries.push_back({START_KEY, pgMove("a1a8"), 0});
    // This is entry 256. If it were counted, the sum would be 100 and the running total would stay
    // 0 until this entry, so e2e4 would be drawn for every clock reading. The result d2d4
    // therefore shows that the cap holds.
    entries.push_back({START_KEY, pgMove("e2e4"), 100});
    open(entries);
    EXPECT_EQ(probe("startpos"), "d2d4");
}

TEST_F(BookTest, MoveTextOfCastlingAndPromotions) {
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* castlesBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* promote = "8/P6k/8/8/8/8/8/K7 w - - 0 1";
    // The from field holds the move as the book stores it, with castling as king takes rook, and
    // expected holds the text the engine must give, with the king's target square: e1h1 becomes
    // e1g1 and e1a1 becomes e1c1.
    struct Case {
        const char* fen;
        const char* from;
        int prom;
        const char* expected;
    } cases[] = {
        {castles, "e1h1", 0, "e1g1"},      {castles, "e1a1", 0, "e1c1"},
        {castlesBlack, "e8h8", 0, "e8g8"}, {castlesBlack, "e8a8", 0, "e8c8"},
        {promote, "a7a8", 4, "a7a8q"},     {promote, "a7a8", 1, "a7a8n"},
        {promote, "a7a8", 2, "a7a8b"},     {promote, "a7a8", 3, "a7a8r"},
    };
    for (const Case& c : cases) {
        // The key is taken from the engine's own hash, so these cases test the translation of the
        // move and not the key itself.
        uint64_t key = setPosition(c.fen).hash;
        open({{key, pgMove(c.from, c.prom), 1}});
        EXPECT_EQ(probe(c.fen), c.expected) << c.fen << " " << c.from;
    }
    // The castling move found is the engine's castling move, not a king step.
    uint64_t key = setPosition(castles).hash;
    open({{key, pgMove("e1h1"), 1}});
    setPosition(castles);
    MoveList list;
    Move m = bookMove(testEngine().book, testEngine().pos, list);
    EXPECT_TRUE(isCastle(m));
}

TEST_F(BookTest, AMoveThatIsNotLegalGivesNoBookMove) {
    // e1h1 is a rook capture for the book; without castling rights it names no legal move.
    const char* noRights = "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1";
    // The pieces stand as in the castling test and only the rights are gone, so the refusal of
    // e1h1 can come from nothing else.
    uint64_t key = setPosition(noRights).hash;
    // The start position is given a move of the wrong shape as well: a pawn cannot go from e2 to
    // e5. Both keys are present in the file, so "none" here means a rejected move and not a failed
    // lookup.
    open({{START_KEY, pgMove("e2e5"), 1}, {key, pgMove("e1h1"), 1}});
    EXPECT_EQ(probe("startpos"), "none");
    EXPECT_EQ(probe(noRights), "none");
}

// A Chess960 game may reach a position the book knows (the key is the same), but the book's
// castling and openings belong to standard chess.
TEST_F(BookTest, NotConsultedInChess960) {
    open({{START_KEY, pgMove("e2e4"), 1}});
    // Shows first that this book does answer in standard chess; without this check the MOVE_NONE
    // below could just as well come from a book that failed to open.
    EXPECT_EQ(probe("startpos"), "e2e4");
    setPosition("startpos", true);
    MoveList list;
    EXPECT_EQ(bookMove(testEngine().book, testEngine().pos, list), MOVE_NONE);
}

TEST_F(BookTest, MissingEmptyShortAndTruncatedFilesAreHandled) {
    std::string one = encode({{START_KEY, pgMove("e2e4"), 1}});
    // An entry takes 16 bytes. Ten bytes hold no whole entry, while 16 + 7 = 23 bytes hold one
    // whole entry and a rest that must be ignored. With create false the file is never written, so
    // the open itself fails.
    struct Case {
        const char* name;
        std::string bytes;
        bool create;
        const char* expected;
    } cases[] = {
        {"missing", "", false, "none"},
        {"empty", "", true, "none"},
        {"shorter than an entry", one.substr(0, 10), true, "none"},
        {"one entry and a torn tail", one + one.substr(0, 7), true, "e2e4"},
    };
    for (const Case& c : cases) {
        std::string file = dir.file(std::string(c.name) + ".bin");
        if (c.create) writeFile(file, c.bytes);
        openFile(file);
        EXPECT_EQ(probe("startpos"), c.expected) << c.name;
    }
}

TEST_F(BookTest, ADirectoryIsNoBook) {
    // On Linux fopen can open a directory for reading and only the later read fails, so a
    // successful open is not enough to make a book.
    openFile(dir.path);
    EXPECT_EQ(probe("startpos"), "none");
}

TEST_F(BookTest, EntriesBeyondFourGigabytesAreFound) {
    // A sparse file: 5 GB of zero entries (key 0 sorts first), then the start position's.
    constexpr int64_t HOLE = int64_t(5) << 30;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string entry = encode({{START_KEY, pgMove("e2e4"), 1}});
    // Seeking past the end and then writing leaves a gap that reads as zeros, and on a file system
    // with sparse files it takes almost no disk space. Those zero keys are smaller than START_KEY,
    // so the file is still sorted.
    ASSERT_TRUE(fileSeek(f, HOLE, SEEK_SET));
    ASSERT_EQ(fwrite(entry.data(), 1, entry.size(), f), entry.size());
    EXPECT_EQ(fileTell(f), HOLE + 16);
    // Closing flushes the buffered entry, which has to be on file before the engine opens it.
    fclose(f);
    openFile(path);
    // 5368709120 / 16 = 335544320 zero entries plus the real one. A byte offset cut to 32 bits
    // would land 1 GB into the gap and miss the last entry.
    EXPECT_EQ(testEngine().book.entries, uint64_t(HOLE / 16 + 1));
    EXPECT_EQ(probe("startpos"), "e2e4");
}

// --- The engine program with a book ---

std::vector<std::string> goWithBook(const std::string& book, const std::vector<std::string>& setup,
                                    const char* go = "go depth 3") {
    // Each call starts a new engine, so no option carries over between tests. The book file name
    // contains a blank on purpose: the option value has to be read to the end of the line. The
    // setup lines come after Book File and before go, so they apply to this one search, and the
    // returned lines end with the bestmove.
    EngineProcess p;
    if (!book.empty()) writeFile(p.dir() + "/test book.bin", book);
    p.send("setoption name Book File value test book.bin");
    for (const std::string& line : setup) p.send(line);
    p.send(go);
    std::vector<std::string> lines = p.readUntil("bestmove", 30000);
    p.send("quit");
    p.wait();
    return lines;
}

// Looks only at the start of each line, as rfind with position 0 cannot match further on. An empty
// list gives false, so callers first assert that there are lines; otherwise a check that something
// is absent would pass without any output.
bool hasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// The weights 1 and 3 add up to 4, which gives the shares of 25% and 75% expected in the listing.
std::vector<Entry> weighted() {
    return {{START_KEY, pgMove("e2e4"), 1}, {START_KEY, pgMove("d2d4"), 3}};
}

TEST(BookEngine, PlaysABookMoveAtOnceAndListsTheShares) {
    std::string book;
    {
        TempDir d;
        writeBook(d.file("b"), weighted());
        book = readFile(d.file("b"));
    }
    auto lines =
        goWithBook(book, {"setoption name OwnBook value true",
                          "setoption name Display Book Moves value true", "position startpos"});
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(hasPrefix(lines, "info string book moves: e2e4(25.00%) d2d4(75.00%) "));
    EXPECT_FALSE(hasPrefix(lines, "info depth"));
    const std::string& best = lines.back();
    EXPECT_TRUE(best == "bestmove e2e4" || best == "bestmove d2d4") << best;
}

TEST(BookEngine, ZeroWeightsListAsNoShareAndPlayTheFirstEntry) {
    std::string book = encode({{START_KEY, pgMove("g1f3"), 0}, {START_KEY, pgMove("c2c4"), 0}});
    // No position command is sent, so the engine has to answer from the start position it begins
    // with.
    auto lines = goWithBook(book, {"setoption name OwnBook value true",
                                   "setoption name Display Book Moves value true"});
    ASSERT_FALSE(lines.empty());
    // A weight sum of 0 must not lead to a division by zero. The number is padded to five
    // characters, which explains the blank after the bracket.
    EXPECT_TRUE(hasPrefix(lines, "info string book moves: g1f3( 0.00%) c2c4( 0.00%) "));
    EXPECT_EQ(lines.back(), "bestmove g1f3");
}

// A limited strength still plays its book move, without a search of its own.
TEST(BookEngine, ALimitedStrengthStillPlaysTheBook) {
    std::string book = encode({{START_KEY, pgMove("b1c3"), 1}});
    auto lines = goWithBook(
        book,
        {"setoption name OwnBook value true", "setoption name UCI_LimitStrength value true",
         "setoption name UCI_Elo value 600", "position startpos"},
        "go wtime 600000 btime 600000");
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(hasPrefix(lines, "info depth"));
    EXPECT_EQ(lines.back(), "bestmove b1c3");
}

TEST(BookEngine, OwnBookOffOrNotTrueNeverAsks) {
    std::string book = encode({{START_KEY, pgMove("e2e4"), 1}});
    // Only the exact text "true" switches the book on; a capital letter or a 1 leaves it off.
    for (const char* value : {"false", "True", "1"}) {
        auto lines = goWithBook(book, {std::string("setoption name OwnBook value ") + value,
                                       "setoption name Display Book Moves value true"});
        ASSERT_FALSE(lines.empty()) << value;
        // The listing option is on, so a book that was consulted would have shown itself here even
        // if the search then chose the same move.
        EXPECT_FALSE(hasPrefix(lines, "info string book moves")) << value;
        EXPECT_TRUE(hasPrefix(lines, "info depth 3")) << value;
    }
}

TEST(BookEngine, BookMoveLimitCountsTheMovesOfTheGame) {
    std::string book = encode({{AFTER_E2E4_KEY, pgMove("c7c5"), 1}});
    struct Case {
        const char* limit;
        bool fromBook;
    } cases[] = {{"1", true}, {"0", false}, {"999", true}};
    for (const Case& c : cases) {
        auto lines =
            goWithBook(book, {"setoption name OwnBook value true",
                              std::string("setoption name Book Move Limit value ") + c.limit,
                              "position startpos moves e2e4"});
        ASSERT_FALSE(lines.empty()) << c.limit;
        EXPECT_EQ(lines.back() == "bestmove c7c5", c.fromBook) << c.limit << ": " << lines.back();
        EXPECT_EQ(hasPrefix(lines, "info depth"), !c.fromBook) << c.limit;
    }
}

TEST(BookEngine, TheDefaultBookInTheWorkingDirectoryIsOpenedAtStartUp) {
    TempDir d;
    writeFile(d.file("corvanthbook.bin"), encode({{START_KEY, pgMove("b1c3"), 1}}));
    // The book must be written before this line, because the process opens the default file as it
    // starts in d.path. No Book File option is sent, so the move can only come from that file.
    EngineProcess p(d.path);
    p.send("setoption name OwnBook value true");
    p.send("go depth 3");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove b1c3");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(BookEngine, AMissingBookFileIsSilent) {
    EngineProcess p;
    p.send("setoption name OwnBook value true");
    p.send("setoption name Book File value nosuchfile.bin");
    p.send("go depth 2");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    // The engine must fall back to its search and answer as usual, with no message on standard
    // output about the file.
    for (const std::string& l : lines) EXPECT_EQ(l.find("info string"), std::string::npos) << l;
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

// The reason a book is never used goes to the log, once per failed open and only when a
// search wants the book; standard output stays silent and the default start-up log unchanged.
TEST(BookEngine, ABookThatCannotBeOpenedIsLoggedWhenASearchWantsIt) {
    const std::string ownBook = "setoption name OwnBook value true";
    const std::string missing = "setoption name Book File value nosuchfile.bin";
    struct Case {
        const char* name;
        std::vector<std::string> commands;  // each go is followed by its answer
        const char* book;                   // the book file named in the line
        // Counts lines per failed open, not per search. In the third case the missing name is set
        // twice: the first go reports the first failure, the second go reports the second, and the
        // last go adds nothing, so 2 lines are expected.
        int told;                           // log lines expected
    } cases[] = {
        {"OwnBook off", {missing, "go depth 1"}, "nosuchfile.bin", 0},
        {"asked twice, told once",
         {ownBook, missing, "go depth 1", "go depth 1"},
         "nosuchfile.bin",
         1},
        {"each failed open told once",
         {ownBook, missing, "go depth 1", missing, "go depth 1", "go depth 1"},
         "nosuchfile.bin",
         2},
        {"default book absent, not asked", {"go depth 1"}, "corvanthbook.bin", 0},
        {"default book absent, asked", {ownBook, "go depth 1"}, "corvanthbook.bin", 1},
        {"past the book move limit",
         {ownBook, missing, "setoption name Book Move Limit value 1",
          "position startpos moves e2e4 e7e5", "go depth 1"},
         "nosuchfile.bin",
         0},
        {"a book that opens",
         {ownBook, "setoption name Book File value book.bin", "go depth 1"},
         "book.bin",
         0},
    };
    for (const Case& c : cases) {
        EngineProcess p;
        // The file holds only the position after e2e4. In the case of a book that opens, the start
        // position is therefore not found, which must not be logged as a failure to open.
        writeFile(p.dir() + "/book.bin", encode({{AFTER_E2E4_KEY, pgMove("c7c5"), 1}}));
        for (const std::string& line : c.commands) {
            p.send(line);
            // Only a go command produces a bestmove; waiting after any other line would run into
            // the timeout.
            if (line.rfind("go", 0) != 0) continue;
            auto lines = p.readUntil("bestmove", 30000);
            ASSERT_FALSE(lines.empty()) << c.name;
            for (const std::string& l : lines)
                EXPECT_EQ(l.find("info string"), std::string::npos) << l;
        }
        p.send("quit");
        // The log is read after the process has ended, so everything it wrote is in the file.
        EXPECT_EQ(p.wait(), 0) << c.name;
        std::string log = readFile(p.dir() + "/logfile.txt");
        std::string line = std::string("info string Book file ") + c.book + " cannot be opened\n";
        int told = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++told;
        EXPECT_EQ(told, c.told) << c.name << "\n" << log;
        // Searches for the bare message too, so that a line naming some other book file would also
        // fail a case that expects none.
        EXPECT_EQ(log.find("cannot be opened") == std::string::npos, c.told == 0) << c.name;
    }
}

// Only a regular file is opened: the open of a named pipe waited for a writer that never came,
// and the engine answered nothing more. Anything else is refused as a missing book is.
TEST(BookEngine, ABookThatIsNoRegularFileIsRefusedLikeAMissingOne) {
    struct Case {
        const char* name;
        const char* file;  // in the engine's working directory
        bool fifo;         // a named pipe, else a folder
        bool atStartUp;    // the default book, else named by setoption
    } cases[] = {
        {"named pipe", "pipe.bin", true, false},
        {"named pipe as the default book", "corvanthbook.bin", true, true},
        {"folder", "folder.bin", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const std::string path = d.file(c.file);
        ASSERT_EQ(c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
        EngineProcess p(d.path);
        if (!c.atStartUp) p.send(std::string("setoption name Book File value ") + c.file);
        p.send("isready");
        ASSERT_FALSE(p.readUntil("readyok").empty());
        p.send("setoption name OwnBook value true");
        p.send("go depth 2");
        std::vector<std::string> lines = p.readUntil("bestmove", 30000);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(hasPrefix(lines, "info depth"));
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
        EXPECT_NE(readFile(d.file("logfile.txt"))
                      .find(std::string("info string Book file ") + c.file + " cannot be opened"),
                  std::string::npos);
    }
}

// Gives the bytes of a sorted book to tests that store it in an engine's own directory. The return
// value is built before d is destroyed, so the file still exists while it is read.
std::string bookOf(const std::vector<Entry>& entries) {
    TempDir d;
    writeBook(d.file("b"), entries);
    return readFile(d.file("b"));
}

// A book move is final, but in analysis and pondering the GUI may hear it only after stop or
// ponderhit; with searchmoves it must be one of the listed moves.
TEST(BookEngine, BookMovesKeepTheRulesOfTheGoCommand) {
    struct Case {
        const char* go;
        const char* release;               // null: the answer comes on its own
        std::vector<std::string> answers;  // allowed last lines; empty: no answer at all
        bool searched;                     // progress lines before the answer
    } cases[] = {
        {"go infinite", "stop", {"bestmove b1c3"}, false},
        {"go ponder", "ponderhit", {"bestmove b1c3"}, false},
        {"go ponder wtime 60000 btime 60000", "ponderhit", {"bestmove b1c3"}, false},
        {"go ponder", "stop", {"bestmove b1c3"}, false},
        {"go infinite", "quit", {}, false},
        {"go depth 3 searchmoves a2a3 b1c3", nullptr, {"bestmove b1c3"}, false},
        {"go depth 3 searchmoves a2a3 h2h3",
         nullptr,
         {"bestmove a2a3 ponder", "bestmove h2h3 ponder"},
         true},
        {"go movetime 300 searchmoves h2h3", nullptr, {"bestmove h2h3 ponder"}, true},
    };
    std::string book = bookOf({{START_KEY, pgMove("b1c3"), 1}});
    for (const Case& c : cases) {
        EngineProcess p;
        writeFile(p.dir() + "/book.bin", book);
        p.send("setoption name OwnBook value true");
        p.send("setoption name Book File value book.bin");
        p.send(c.go);
        std::vector<std::string> lines;
        if (c.release) {
            // The engine prints this line once it has its move but may not give it yet, so
            // reaching it shows that the answer is being held back.
            lines = p.readUntil("info string Waiting for stop, quit, or ponderhit", 30000);
            ASSERT_FALSE(lines.empty()) << c.go;
            // The engine's reply to isready marks a point in its output: a bestmove sent too early
            // would stand before readyok and end up in the lines checked below.
            p.send("isready");
            auto more = p.readUntil("readyok", 5000);
            ASSERT_FALSE(more.empty()) << c.go;
            lines.insert(lines.end(), more.begin(), more.end());
            EXPECT_FALSE(hasPrefix(lines, "bestmove")) << c.go << ": answered before " << c.release;
            p.send(c.release);
        }
        // Here the release was quit itself, so the process ends and its remaining output is read
        // to the end to make sure that no move was given.
        if (c.answers.empty()) {
            EXPECT_FALSE(hasPrefix(p.readAll(10000), "bestmove")) << c.go;
        } else {
            auto more = p.readUntil("bestmove", 30000);
            ASSERT_FALSE(more.empty()) << c.go;
            // The output from before and after the release is joined, so the check for progress
            // lines covers the whole search.
            lines.insert(lines.end(), more.begin(), more.end());
            bool allowed = false;
            // Compares prefixes because a searched answer goes on with a ponder move that the test
            // does not fix.
            for (const std::string& a : c.answers) allowed |= lines.back().rfind(a, 0) == 0;
            EXPECT_TRUE(allowed) << c.go << ": " << lines.back();
            EXPECT_EQ(hasPrefix(lines, "info depth"), c.searched) << c.go;
            p.send("quit");
        }
        EXPECT_EQ(p.wait(), 0) << c.go;
    }
}

// Returns the full path of the first executable named polyglot, or an empty string if there is
// none.
std::string findPolyglot() {
    const char* path = getenv("PATH");
    // getenv returns null when PATH is not set, and a std::string must not be built from null. The
    // directory /usr/games is added because some Linux distributions install the program there
    // without having it in every PATH.
    std::string dirs = std::string(path ? path : "") + ":/usr/games";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/polyglot";
        // An empty part is skipped, otherwise it would turn into "/polyglot" in the root
        // directory. With PATH unset the text is ":/usr/games", whose first part is empty.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        // After the last part, end equals the length, so start becomes one more than the length
        // and the loop stops.
        start = end + 1;
    }
    return "";
}

TEST(BookEngine, ReadsABookMadeByThePolyglotProgram) {
    std::string polyglot = findPolyglot();
    if (polyglot.empty()) GTEST_SKIP() << "polyglot is not installed";
    TempDir d;
    std::string pgn = std::string(CORVANTH_SOURCE_DIR) + "/tests/fixtures/book.pgn";
    // The cd makes made.bin land in the temporary directory, and the quotes keep paths with blanks
    // in one piece. The option -min-game 1 keeps moves that occur in just one game.
    std::string cmd = "cd '" + d.path + "' && '" + polyglot + "' make-book -pgn '" + pgn +
                      "' -bin made.bin -min-game 1 >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string book = readFile(d.file("made.bin"));
    // Fewer than 16 bytes would hold no entry, and the cases below would then fail for a less
    // obvious reason.
    ASSERT_GE(book.size(), 16u);
    // Every game of the fixture opens 1. e4 e5 2. Nf3.
    struct Case {
        const char* position;
        const char* expected;
    } cases[] = {{"position startpos", "bestmove e2e4"},
                 {"position startpos moves e2e4", "bestmove e7e5"},
                 {"position startpos moves e2e4 e7e5", "bestmove g1f3"}};
    for (const Case& c : cases) {
        auto lines = goWithBook(book, {"setoption name OwnBook value true", c.position});
        ASSERT_FALSE(lines.empty()) << c.position;
        EXPECT_EQ(lines.back(), c.expected) << c.position;
    }
}

}  // namespace
