/*
 * Checks the response head parser with heads that arrive whole or in two pieces. A table pairs raw
 * texts with the expected status, length and connection answers, and each text is split at every
 * position of its head, with a fresh parser for each split. A second test feeds header lines
 * without end and looks at where the parser gives up.
 */
#include "update/HttpResponseHead.h"

#include <gtest/gtest.h>

#include <string>

using namespace altivue;

namespace {

// Where hasLength is false, length is 0: a refused value such as 5x must not leave its 5 behind.
struct Case {
    const char* text;
    bool ok;
    bool hasLength;
    std::uint64_t length;
    bool closes;
};

}  // namespace

TEST(HttpResponseHead, ReadsStatusLengthAndConnectionInAnyCut) {
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, true, 12, false},
        {"HTTP/1.1 200\nCONTENT-LENGTH:\t7 \n\n", true, true, 7, false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", true, true, 3, true},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true, true, 0, true},
        {"HTTP/1.1 2000 OK\r\nContent-Length: 1\r\n\r\n", false, true, 1, false},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n", false, true, 9, false},
        // The first length counts; a length that is not only digits or overflows is none.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", true, true, 5, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n", true, false, 0, false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", true, false, 0, false},
        {"\r\n", false, false, 0, false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.text) + "body";
        const long headSize = static_cast<long>(text.size() - 4);
        // At cut 0 the first call gets no bytes and must ask for more. At headSize it gets the
        // whole head, so the second call is skipped and second stays 0.
        for (long cut = 0; cut <= headSize; ++cut) {
            HttpResponseHead head;
            long first = 0, second = 0;
            HttpResponseHead::Result result = head.feed(text.data(), cut, first);
            if (result == HttpResponseHead::kNeedMore)
                result = head.feed(text.data() + cut, static_cast<long>(text.size()) - cut, second);
            ASSERT_EQ(result, HttpResponseHead::kComplete) << c.text << " cut at " << cut;
            // The rest of the text includes "body", so this sum shows that nothing after the blank
            // line was consumed.
            EXPECT_EQ(first + second, headSize) << c.text;
            EXPECT_EQ(head.isOk(), c.ok) << c.text;
            EXPECT_EQ(head.hasLength(), c.hasLength) << c.text;
            EXPECT_EQ(head.getContentLength(), c.length) << c.text;
            EXPECT_EQ(head.closesAfterBody(), c.closes) << c.text;
        }
    }
}

TEST(HttpResponseHead, EndlessHeadStopsAtTheLimit) {
    const std::string line = "X-Filler: " + std::string(100, 'a') + "\r\n";
    HttpResponseHead head;
    long used = 0;
    HttpResponseHead::Result result = head.feed("HTTP/1.1 200 OK\r\n", 17, used);
    std::size_t total = 17;
    // Each line adds 10 + 100 + 2 = 112 bytes. The bound of twice the limit ends the loop even if
    // the parser never refuses.
    while (result == HttpResponseHead::kNeedMore && total < 2 * HttpResponseHead::kMaxBytes) {
        result = head.feed(line.data(), static_cast<long>(line.size()), used);
        total += static_cast<std::size_t>(used);
    }
    EXPECT_EQ(result, HttpResponseHead::kTooLong);
    EXPECT_EQ(total, HttpResponseHead::kMaxBytes);
    EXPECT_FALSE(head.isComplete());
}
