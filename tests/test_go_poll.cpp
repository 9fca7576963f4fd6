// The engine's input poll during a search, on a pipe standing in for its standard input: it
// must never block when no line has begun, must read long lines whole, and must turn end of
// input into quit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support.h"
#include "search/search.h"

namespace {

class PollTest : public ::testing::Test {
protected:
    int writeEnd = -1;
    int savedStdin = -1;
    SearchHost host = uciSearchHost();

    void SetUp() override {
        testEngine();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        savedStdin = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        writeEnd = fds[1];
        setvbuf(stdin, nullptr, _IONBF, 0);
        clearerr(stdin);
    }
    void TearDown() override {
        if (writeEnd >= 0) close(writeEnd);
        dup2(savedStdin, 0);
        close(savedStdin);
        clearerr(stdin);
    }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    InputEvent poll(int waitMs = 0) { return host.poll(host.user, waitMs); }
};

TEST_F(PollTest, NothingWaitingReturnsAtOnce) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(poll(), InputEvent::None);
    EXPECT_EQ(poll(5), InputEvent::None);
}

TEST_F(PollTest, HonoursOnlyTheSearchCommands) {
    struct Case {
        const char* line;
        InputEvent expected;
    } cases[] = {
        {"setoption name Hash value 64\n", InputEvent::None},
        {"position startpos moves e2e4\n", InputEvent::None},
        {"go depth 3\n", InputEvent::None},
        {"\n", InputEvent::None},
        {"stop\n", InputEvent::Stop},
        {"STOP\n", InputEvent::Stop},
        {"stop\r\n", InputEvent::Stop},
        {"stopping\n", InputEvent::Stop},  // keyword at the start, as in the idle loop
        {"ponderhit\r\n", InputEvent::PonderHit},
        {"isready\n", InputEvent::IsReady},
        {"quit\n", InputEvent::Quit},
    };
    for (const Case& c : cases) {
        write(c.line);
        EXPECT_EQ(poll(), c.expected) << c.line;
    }
}

// A line is read whole however long, so that no piece of it is taken for a command. The
// writer is a thread: the lines overfill the pipe.
TEST_F(PollTest, LongLinesAreReadWhole) {
    std::thread writer([&] {
        write(std::string(300, 'x') + "\n");
        write(std::string(255, 'y') + "stop\n");  // "stop" where a piece of 255 used to end
        write(std::string(100000, 'w') + "\n");
        write("stop\n");
    });
    EXPECT_EQ(poll(2000), InputEvent::None);
    EXPECT_EQ(poll(2000), InputEvent::None);
    EXPECT_EQ(poll(2000), InputEvent::None);
    EXPECT_EQ(poll(2000), InputEvent::Stop);
    writer.join();
    EXPECT_EQ(poll(), InputEvent::None);  // nothing more: the pieces of old are gone
}

TEST_F(PollTest, EndOfInputIsQuit) {
    close(writeEnd);
    writeEnd = -1;
    EXPECT_EQ(poll(), InputEvent::Quit);
}

// A search that meets quit unwinds and reports it, so that only the program entry ends the
// process.
TEST_F(PollTest, QuitDuringASearchUnwindsIt) {
    setPosition("startpos");
    SearchContext& ctx = testSearch();
    ctx.host = host;
    ctx.info.mode = ANALYSING;
    write("quit\n");
    searchRoot(ctx);
    EXPECT_TRUE(ctx.info.quitRequested);
    EXPECT_EQ(ctx.info.stop, STOP_SEARCH);
}

}  // namespace
