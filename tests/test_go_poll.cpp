// The input poll on a pipe standing in for the engine's standard input: it must never block
// when no line has begun, must read long lines in pieces, and must turn end of input into quit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "uci/go.h"

namespace {

class PollTest : public ::testing::Test {
protected:
    int writeEnd = -1;
    int savedStdin = -1;
    SearchInfo si{};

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
        searchInfoInit(si, 0);
        si.status = ANALYSING;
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
};

TEST_F(PollTest, NothingWaitingReturnsAtOnce) {
    for (int i = 0; i < 3; ++i) inputPoll(testEngine(), si);
    inputWait(testEngine(), si);
    EXPECT_EQ(si.status, ANALYSING);
}

TEST_F(PollTest, HonoursOnlyTheSearchCommands) {
    struct Case {
        const char* line;
        int expected;
    } cases[] = {
        {"setoption name Hash value 64\n", ANALYSING},
        {"position startpos moves e2e4\n", ANALYSING},
        {"go depth 3\n", ANALYSING},
        {"\n", ANALYSING},
        {"stop\n", STOPPED},
        {"STOP\n", STOPPED},
        {"stop\r\n", STOPPED},
        {"stopping\n", STOPPED},  // keyword at the start, as in the idle loop
    };
    for (const Case& c : cases) {
        si.status = ANALYSING;
        write(c.line);
        inputPoll(testEngine(), si);
        EXPECT_EQ(si.status, c.expected) << c.line;
    }
}

TEST_F(PollTest, PonderhitWithoutAClockStops) {
    si.status = PONDERING;
    write("ponderhit\r\n");
    inputWait(testEngine(), si);
    EXPECT_EQ(si.status, STOPPED);
}

TEST_F(PollTest, LongLinesAreReadInPieces) {
    // 300 characters: a piece of 255 and one of 45, both dropped; then the stop.
    write(std::string(300, 'x') + "\nstop\n");
    inputPoll(testEngine(), si);
    EXPECT_EQ(si.status, ANALYSING);
    inputPoll(testEngine(), si);
    EXPECT_EQ(si.status, ANALYSING);
    inputPoll(testEngine(), si);
    EXPECT_EQ(si.status, STOPPED);
}

TEST_F(PollTest, AStopAtTheStartOfALongLinePieceCounts) {
    // A 255-character piece ends just before "stop", which then starts the next piece.
    write(std::string(255, 'y') + "stop\n");
    inputPoll(testEngine(), si);
    EXPECT_EQ(si.status, ANALYSING);
    inputPoll(testEngine(), si);
    EXPECT_EQ(si.status, STOPPED);
}

TEST_F(PollTest, EndOfInputOrQuitEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            close(writeEnd);
            inputPoll(testEngine(), si);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            write("quit\n");
            inputWait(testEngine(), si);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
