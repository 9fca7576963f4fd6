// The hand-over between a thread that reads standard input and the engine's reads: whole
// lines, long lines in pieces of the reader's size, the end of input, and a full queue; the
// blocks of the large tables; and threads with a stack of our size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

#include "platform/linequeue.h"
#include "platform/memory.h"
#include "platform/thread.h"

namespace {

class LineQueueTest : public ::testing::Test {
protected:
    std::unique_ptr<LineQueue> q = std::make_unique<LineQueue>();

    void push(const std::string& bytes) {
        ASSERT_EQ(lineQueuePush(*q, bytes.data(), int(bytes.size())), int(bytes.size()));
    }
    // Every read until the queue gives nothing, as the reads would see them.
    std::vector<std::string> takeAll(int size) {
        std::vector<std::string> pieces;
        std::vector<char> buffer(size + 1, '#');
        while (lineQueueTake(*q, buffer.data(), size)) {
            EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
            pieces.emplace_back(buffer.data());
        }
        return pieces;
    }
};

TEST_F(LineQueueTest, ReadsLikeFgets) {
    std::string x300(300, 'x');
    std::string y255(255, 'y');
    // clang-format off
    struct Case {
        const char* name;
        std::string bytes;
        int size;
        std::vector<std::string> reads;
    } cases[] = {
        {"two lines", "stop\nisready\n", 256, {"stop\n", "isready\n"}},
        {"CR-LF kept for the engine to drop", "stop\r\n", 256, {"stop\r\n"}},
        {"empty line", "\n\n", 256, {"\n", "\n"}},
        {"long line in pieces", x300 + "\nstop\n", 256,
         {x300.substr(0, 255), x300.substr(255) + "\n", "stop\n"}},
        {"piece ends just before a keyword", y255 + "stop\n", 256, {y255, "stop\n"}},
        {"line fills the buffer exactly", "go depth 3\n", 12, {"go depth 3\n"}},
        {"line one longer than the buffer", "go depth 3\n", 11, {"go depth 3", "\n"}},
        {"unfinished line handed out as it is", "go infin", 256, {"go infin"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        q->count = 0;
        push(c.bytes);
        EXPECT_EQ(takeAll(c.size), c.reads) << c.name;
        EXPECT_EQ(q->count, 0) << c.name;
    }
}

TEST_F(LineQueueTest, ALineIsReadyOnlyWhenWholeEndedOrTooLongToWaitFor) {
    EXPECT_FALSE(lineQueueHasLine(*q));
    push("sto");
    EXPECT_FALSE(lineQueueHasLine(*q));  // the poll must not wait for the rest
    push("p\nis");
    EXPECT_TRUE(lineQueueHasLine(*q));
    char buffer[256];
    ASSERT_TRUE(lineQueueTake(*q, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "stop\n");
    EXPECT_FALSE(lineQueueHasLine(*q));
    q->ended = true;  // the GUI closed the pipe mid-line
    EXPECT_TRUE(lineQueueHasLine(*q));
    ASSERT_TRUE(lineQueueTake(*q, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "is");
    EXPECT_TRUE(lineQueueHasLine(*q));
    EXPECT_FALSE(lineQueueTake(*q, buffer, sizeof buffer));  // then the end: quit
}

TEST_F(LineQueueTest, AFullQueueTakesNoMoreAndCountsAsALine) {
    std::string flood(LINE_QUEUE_SIZE + 100, 'z');
    EXPECT_EQ(lineQueuePush(*q, flood.data(), int(flood.size())), LINE_QUEUE_SIZE);
    EXPECT_TRUE(lineQueueHasLine(*q));
    char buffer[256];
    ASSERT_TRUE(lineQueueTake(*q, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(255, 'z'));
    // The room freed at the front is usable at the back.
    EXPECT_EQ(lineQueuePush(*q, "stop\n", 5), 5);
    EXPECT_EQ(lineQueuePush(*q, flood.data(), int(flood.size())), 250);
    EXPECT_EQ(q->count, LINE_QUEUE_SIZE);
    EXPECT_EQ(q->bytes[LINE_QUEUE_SIZE - 256], 'z');
    EXPECT_EQ(std::string(q->bytes + LINE_QUEUE_SIZE - 255, 5), "stop\n");
}

}  // namespace

// Large blocks: a size whose rounding up to whole large pages would wrap fails instead of
// giving a small block, and a block comes zero and takes every byte asked for, also when it
// reuses memory a block freed before it had dirtied.
TEST(AllocLarge, ZeroUsableToTheLastByteAndNoWrappedSize) {
    EXPECT_EQ(allocLarge(SIZE_MAX - 10), nullptr);
    for (int round = 0; round < 2; ++round) {
        for (size_t bytes :
             {size_t(100), (size_t(2) << 20) + 48, size_t(5) << 20, size_t(64) << 20}) {
            auto* block = static_cast<unsigned char*>(allocLarge(bytes));
            ASSERT_NE(block, nullptr) << bytes;
            for (size_t k = 0; k < bytes; k += 4093) ASSERT_EQ(block[k], 0) << bytes << " at " << k;
            EXPECT_EQ(block[bytes - 1], 0) << bytes;
            std::memset(block, 0xA5, bytes);
            EXPECT_EQ(block[bytes - 1], 0xA5);
            freeLarge(block, bytes);
        }
    }
}

// A clear leaves every byte zero, whether its page was written, only read, or never used.
TEST(AllocLarge, ClearZeroesWrittenPagesAndLeavesTheRestZero) {
    for (size_t bytes : {size_t(3000), size_t(9) << 20}) {
        auto* block = static_cast<unsigned char*>(allocLarge(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        volatile unsigned char seen = 0;
        // Pages in turn written, only read, and never used.
        for (size_t k = 0; k < bytes; k += 4096) {
            if ((k / 4096) % 3 == 0)
                block[k] = 0x5A;
            else if ((k / 4096) % 3 == 1)
                seen = seen + block[k];
        }
        block[bytes - 1] = 0x5A;
        block[bytes / 2 + 17] = 0x5A;
        clearLarge(block, bytes);
        size_t nonZero = 0;
        for (size_t k = 0; k < bytes; ++k) nonZero += block[k] != 0;
        EXPECT_EQ(nonZero, 0u) << bytes;
        freeLarge(block, bytes);
    }
}

// The stack of the calling thread, where the C library tells it; 0 elsewhere.
static size_t ownStackBytes() {
#if defined(__GLIBC__)
    pthread_attr_t attr;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    pthread_attr_getstacksize(&attr, &bytes);
    pthread_attr_destroy(&attr);
    return bytes;
#else
    return 0;
#endif
}

// Each thread runs its body once and has ended when joined; its stack is the 8 MB we ask for
// whatever the system's default for secondary threads. A thread never started joins at once.
TEST(SystemThreads, RunOnceJoinAfterTheBodyWithOurStack) {
    constexpr int N = 3;
    SystemThread threads[N];
    int runs[N] = {};
    size_t stacks[N] = {};
    for (int i = 0; i < N; ++i)
        ASSERT_TRUE(threadStart(threads[i], [&runs, &stacks, i] {
            ++runs[i];
            stacks[i] = ownStackBytes();
        }));
    for (SystemThread& t : threads) threadJoin(t);
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(runs[i], 1) << i;
        if (stacks[i] != 0) {
            EXPECT_GE(stacks[i], size_t(8) << 20) << i;
        }
        EXPECT_EQ(threads[i].handle, nullptr) << i;
    }
    SystemThread never;
    threadJoin(never);
}
