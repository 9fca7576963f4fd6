/*
 * Drives the engine for the tests in two ways: in process through one shared EngineState, and as
 * child programs over pipes or popen. setPosition and testSearch work on the same stored position,
 * so the position is set first and stays until it is replaced. An EngineProcess is started by its
 * constructor, fed by sendRaw and read through readLine, while running() and wait() keep the exit
 * status in status_. runEngine chains these steps for a whole session.
 */
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "platform/output.h"

EngineState& testEngine() {
    static EngineState engine;
    static bool ready = false;
    if (!ready) {
        engineSetup(engine);
        ready = true;
    }
    return engine;
}

// The order matters: options go into e.params before searchStart is given them, and the limits are
// set last, on the started search. Calls reuse the same e.search, so a reference from an earlier
// call sees the new search.
SearchContext& testSearch(const SearchLimits& limits) {
    EngineState& e = testEngine();
    optionsRead(e.options, e.params);
    searchStart(e.search, e.pos, e.tt, e.pawns, &e.book, e.params, SearchHost{}, getTime());
    e.search.tb = &e.tb;
    e.search.net = engineSearchNet(e);
    searchSetLimits(e.search, limits);
    return e.search;
}

SearchContext& testSearch(int depth) {
    SearchLimits limits;
    limits.depth = depth;
    return testSearch(limits);
}

Position& setPosition(const char* fen, bool chess960) {
    EngineState& e = testEngine();
    bool ok =
        fenOk(positionFromFen(e.pos, strcmp(fen, "startpos") == 0 ? START_FEN : fen, chess960));
    EXPECT_TRUE(ok) << fen;
    return e.pos;
}

std::vector<std::string> legalMoveTexts(const std::string& fen,
                                        const std::vector<std::string>& moves) {
    // Called only for its set-up; the moves are played on a local Position, which leaves the
    // shared one alone.
    testEngine();
    Position pos;
    if (!fenOk(positionFromFen(pos, fen == "startpos" ? START_FEN : fen.c_str()))) return {};
    MoveList list;
    for (const std::string& text : moves) {
        genLegal(pos, list);
        Move m = moveFromString(list, text.c_str());
        if (!m) return {};
        trimKeyHistory(pos);
        UndoInfo undo;
        make(pos, undo, m);
    }
    genLegal(pos, list);
    std::vector<std::string> texts;
    for (int k = 0; k < list.count; ++k) texts.push_back(moveToString(list.moves[k].move));
    return texts;
}

std::string bestMoveOf(const std::string& line) {
    if (line.rfind("bestmove ", 0) != 0) return "";
    std::string move = line.substr(9);
    return move.substr(0, move.find(' '));
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The spaces on both sides keep "depth" from matching inside "seldepth". In "info depth 8 seldepth
// 12" the match is at 4, the value starts at 4 + 5 + 2 = 11, and the result is "8".
std::string infoField(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + " ");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 2;
    size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/corvanth-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    path = p ? p : "/tmp";
}

TempDir::~TempDir() {
    // The constructor falls back to plain "/tmp" when mkdtemp fails; this check keeps that
    // directory from being deleted.
    if (path.rfind("/tmp/corvanth-test-", 0) == 0) {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

EngineProcess::EngineProcess(const std::string& workDir, uint64_t addressSpaceMb,
                             const std::vector<std::string>& args) {
    if (workDir.empty()) {
        ownDir_ = new TempDir();
        workDir_ = ownDir_->path;
    } else {
        workDir_ = workDir;
    }
    std::vector<char*> argv{const_cast<char*>(CORVANTH_ENGINE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        // The child must drop its copy of the write end, or it would hold its own input open and
        // never see end of file.
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        if (chdir(workDir_.c_str()) != 0) _exit(127);
        if (addressSpaceMb) {
            // The shift turns megabytes into bytes. Set after fork, the limit binds the child
            // alone, and it survives execv.
            rlimit limit{addressSpaceMb << 20, addressSpaceMb << 20};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        execv(CORVANTH_ENGINE, argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stdio buffers copied from
        // the test program.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // This holds for the whole test program: a write to an engine that has exited fails instead of
    // killing the tests.
    signal(SIGPIPE, SIG_IGN);
}

// Closing the input first lets the engine end by itself; wait() kills it after 3 seconds. The
// directory goes last, once the child has been waited for.
EngineProcess::~EngineProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && status_ == -2) {
        if (wait(3000) == -1) {}
    }
    if (out_ >= 0) close(out_);
    delete ownDir_;
}

void EngineProcess::sendRaw(const std::string& bytes) {
    if (in_ < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from done; on failure the
        // rest is dropped.
        ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

void EngineProcess::send(const std::string& line) { sendRaw(line + "\n"); }

void EngineProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool EngineProcess::readLine(std::string& line, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        // A last line without a newline is still delivered; the call after it returns false.
        if (eof_) {
            if (buffer_.empty()) return false;
            line = buffer_;
            buffer_.clear();
            return true;
        }
        // Recomputed on each pass, so output that trickles in without a newline can't stretch the
        // timeout.
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) return false;
        pollfd pfd{out_, POLLIN, 0};
        if (poll(&pfd, 1, left) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0)
            eof_ = true;
        else
            buffer_.append(chunk, size_t(n));
    }
}

// One deadline covers all the lines, and those read before a failure are lost to the caller.
std::vector<std::string> EngineProcess::readUntil(const std::string& prefix, int timeoutMs) {
    std::vector<std::string> lines;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0 || !readLine(line, left)) return {};
        lines.push_back(line);
        if (line.rfind(prefix, 0) == 0) return lines;
    }
}

// The timeout starts anew for each line, so the whole can take longer than timeoutMs.
std::vector<std::string> EngineProcess::readAll(int timeoutMs) {
    std::vector<std::string> lines;
    std::string line;
    while (readLine(line, timeoutMs)) lines.push_back(line);
    return lines;
}

bool EngineProcess::running() {
    if (status_ != -2) return false;
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // waitpid hands out the status once, hence the stored copy; a child ended by signal 9
        // gives 128 + 9 = 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

int EngineProcess::wait(int timeoutMs) {
    if (status_ != -2) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!running()) return status_;
        usleep(2000);
    }
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
    status_ = -1;
    return -1;
}

std::vector<std::string> runEngine(const std::string& input, int* status,
                                   const std::string& workDir) {
    EngineProcess p(workDir);
    p.sendRaw(input);
    p.closeInput();
    std::vector<std::string> lines = p.readAll(30000);
    int st = p.wait(30000);
    if (status) *status = st;
    return lines;
}

namespace {
// The command goes through a shell, so quotes and redirections in it take effect. If popen fails,
// *status stays untouched.
std::string runCommand(const std::string& cmd, int* status) {
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int st = pclose(f);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}
}  // namespace

std::string runTools(const std::string& args, int* status) {
    return runCommand(std::string(CORVANTH_TOOLS) + " " + args + " 2>/dev/null", status);
}

// The order of the redirections counts: stderr first takes over the pipe, then stdout goes to
// /dev/null. Swapped, both would be discarded.
std::string runToolsErrors(const std::string& args, int* status) {
    return runCommand(std::string(CORVANTH_TOOLS) + " " + args + " 2>&1 >/dev/null", status);
}
