#include "book/book.h"

#include <cstring>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "platform/file.h"
#include "platform/output.h"

namespace {
constexpr int ENTRY_SIZE = 16;
constexpr int MAX_CANDIDATES = 255;

struct BookEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

uint64_t readBigEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Reads the entry at the stream's current place; false at the end of the file or on an error.
bool readEntry(FILE* f, BookEntry& entry) {
    unsigned char raw[ENTRY_SIZE];
    if (fread(raw, 1, ENTRY_SIZE, f) != ENTRY_SIZE) return false;
    entry.key = readBigEndian(raw, 8);
    entry.move = uint16_t(readBigEndian(raw + 8, 2));
    entry.weight = uint16_t(readBigEndian(raw + 10, 2));
    entry.learn = uint32_t(readBigEndian(raw + 12, 4));
    return true;
}

bool readEntryAt(FILE* f, int64_t index, BookEntry& entry) {
    if (!fileSeek(f, index * ENTRY_SIZE, SEEK_SET)) return false;
    return readEntry(f, entry);
}

// Binary search for the first entry whose key is not less than the wanted one.
bool findFirst(const Book& book, uint64_t key, int64_t& index, BookEntry& found) {
    int64_t hi = int64_t(book.entries) - 1;
    int64_t lo = -1;
    BookEntry entry;
    if (!readEntryAt(book.file, hi, entry)) return false;
    found = entry;
    while (hi - lo != 1) {
        int64_t mid = (lo + hi) / 2;
        if (!readEntryAt(book.file, mid, entry)) return false;
        if (entry.key < key) {
            lo = mid;
        } else {
            found = entry;
            hi = mid;
        }
    }
    index = hi;
    return true;
}

// The book writes castling as the king taking its own rook.
void bookMoveText(uint16_t move, char* text) {
    text[0] = char('a' + ((move >> 6) & 7));
    text[1] = char('1' + ((move >> 9) & 7));
    text[2] = char('a' + (move & 7));
    text[3] = char('1' + ((move >> 3) & 7));
    int prom = (move >> 12) & 7;
    text[4] = prom >= 1 && prom <= 4 ? " nbrq"[prom] : '\0';
    text[5] = '\0';
    static const char* const castles[4][2] = {
        {"e1h1", "e1g1"}, {"e1a1", "e1c1"}, {"e8h8", "e8g8"}, {"e8a8", "e8c8"}};
    for (const auto& c : castles)
        if (strcmp(text, c[0]) == 0) memcpy(text, c[1], 5);
}
}  // namespace

int bookPick(const uint16_t* weights, int n, uint64_t t) {
    if (n <= 0) return 0;
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += weights[i];
    uint64_t r = sum * (t % uint64_t(n)) / uint64_t(n);
    uint64_t running = 0;
    for (int i = 0; i < n; ++i) {
        running += weights[i];
        if (running > r) return i;
    }
    return 0;
}

void bookClose(Book& book) {
    if (book.file) fclose(book.file);
    book.file = nullptr;
    book.entries = 0;
    book.untoldFailure.clear();
}

bool bookOpen(Book& book, const char* path) {
    bookClose(book);
    book.file = fileOpenRegular(path);
    int64_t size = book.file && fileSeek(book.file, 0, SEEK_END) ? fileTell(book.file) : -1;
    if (size < 0) {
        bookClose(book);
        // Told only when a search wants the book: the default book is usually absent.
        book.untoldFailure = path;
        return false;
    }
    book.entries = uint64_t(size) / ENTRY_SIZE;
    return true;
}

Move bookMove(Book& book, const Position& pos, MoveList& list, std::string* display) {
    if (!book.file) {
        if (!book.untoldFailure.empty())
            outPrint(OUT_LOG, "info string Book file %s cannot be opened\n",
                     book.untoldFailure.c_str());
        book.untoldFailure.clear();
        return MOVE_NONE;
    }
    // The book's castling moves and keys are those of the standard start.
    if (book.entries == 0 || pos.chess960) return MOVE_NONE;

    int64_t first;
    BookEntry entry;
    if (!findFirst(book, pos.hash, first, entry) || entry.key != pos.hash) return MOVE_NONE;

    BookEntry candidates[MAX_CANDIDATES];
    int n = 0;
    candidates[n++] = entry;
    if (fileSeek(book.file, (first + 1) * ENTRY_SIZE, SEEK_SET)) {
        while (n < MAX_CANDIDATES && readEntry(book.file, entry) && entry.key == pos.hash)
            candidates[n++] = entry;
    }

    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += candidates[i].weight;
    uint16_t weights[MAX_CANDIDATES];
    for (int i = 0; i < n; ++i) weights[i] = candidates[i].weight;
    // The clock stands in for a random number: a different choice from move to move.
    int chosen = bookPick(weights, n, uint64_t(getTime()));

    char text[6];
    if (display) {
        *display = "info string book moves: ";
        for (int i = 0; i < n; ++i) {
            bookMoveText(candidates[i].move, text);
            // All weights 0: no share to show, and the first move is the one played.
            double share = sum ? double(candidates[i].weight) / double(sum) * 100.0 : 0.0;
            char item[32];
            snprintf(item, sizeof item, "%s(%5.2f%%) ", text, share);
            *display += item;
        }
        *display += "\n";
    }

    bookMoveText(candidates[chosen].move, text);
    genLegal(pos, list);
    return moveFromString(list, text);
}
