// Test fixtures: the in-process engine and the real engine program driven through pipes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uci/engine.h"

// Builds the tables and hash tables once per test program; returns the engine state.
EngineState& testEngine();
// A silent search of testEngine().pos with the current options and the given limits, THINKING
// (searchSetLimits), ready for searchRoot; a depth of 0 sets no limit.
SearchContext& testSearch(const SearchLimits& limits);
SearchContext& testSearch(int depth = 0);
// Sets up testEngine().pos from a FEN text (or "startpos"); fails the test on a FEN error.
Position& setPosition(const char* fen, bool chess960 = false);

// The legal moves as the engine writes them, after the moves (coordinates) from a FEN or
// "startpos"; empty when a move is not legal.
std::vector<std::string> legalMoveTexts(const std::string& fen,
                                        const std::vector<std::string>& moves = {});
// The move of a "bestmove" line, without the ponder move.
std::string bestMoveOf(const std::string& line);

bool startsWith(const std::string& s, const std::string& prefix);
// The word after `name` in an engine line ("depth", "score", "tbhits"); empty when absent.
std::string infoField(const std::string& line, const std::string& name);

// A fresh temporary directory, removed with its files when the object goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// The engine program as a child process in its own working directory; addressSpaceMb > 0
// limits the child's address space, so that allocations fail at a chosen size; args are its
// command-line arguments.
class EngineProcess {
public:
    explicit EngineProcess(const std::string& workDir = "", uint64_t addressSpaceMb = 0,
                           const std::vector<std::string>& args = {});
    ~EngineProcess();
    void send(const std::string& line);  // appends "\n"
    void sendRaw(const std::string& bytes);
    void closeInput();
    // Next line without its "\n"; false on timeout or end of output.
    bool readLine(std::string& line, int timeoutMs = 10000);
    // Lines up to and including the first one that starts with prefix; empty on timeout.
    std::vector<std::string> readUntil(const std::string& prefix, int timeoutMs = 10000);
    // Everything printed until the program exits (or the timeout passes).
    std::vector<std::string> readAll(int timeoutMs = 10000);
    // Exit status, or -1 on timeout (the child is then killed).
    int wait(int timeoutMs = 10000);
    bool running();
    const std::string& dir() const { return workDir_; }

private:
    std::string workDir_;
    TempDir* ownDir_ = nullptr;
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool eof_ = false;
    int status_ = -2;
};

// Runs the engine on the given input and returns its stdout lines (exit status in *status).
std::vector<std::string> runEngine(const std::string& input, int* status = nullptr,
                                   const std::string& workDir = "");
// Runs corvanth-tools with the arguments; returns stdout, exit status in *status.
std::string runTools(const std::string& args, int* status = nullptr);
// The same, returning what it wrote to stderr instead.
std::string runToolsErrors(const std::string& args, int* status = nullptr);
