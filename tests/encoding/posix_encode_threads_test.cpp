// posix_encode_threads_test.cpp -- many threads encoding at once give the codes one thread gives
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kelvane.h"

namespace {

struct Job {
    std::string text;
    uint32_t length, first, second;
    uint8_t time[16];
};

std::vector<std::string> RunJobs(const std::vector<Job> &jobs) {
    std::vector<std::string> codes;
    for (const Job &job : jobs) {
        std::vector<char> out(job.length + 1);
        Encode(out.data(), job.text.c_str(), job.length, job.first, job.second);
        codes.push_back(out.data());
        char stamp[KELVANE_TIMESTAMP_SIZE];
        EncodeDateTimeStr(stamp, job.first, job.second, job.time);
        codes.push_back(stamp);
    }
    return codes;
}

TEST(EncodeThreads, ConcurrentCallsGiveTheSingleThreadCodes) {
    std::vector<Job> jobs;
    for (uint32_t i = 0; i < 300; ++i) {
        Job job{std::string(1 + i % 37, static_cast<char>('A' + i % 26)) + std::to_string(i), 1 + (i * 7) % 200,
                (i * 104729u) % KELVANE_KEY_LIMIT, (i * 7919u) % KELVANE_KEY_LIMIT, {}};
        for (int b = 0; b < 16; ++b) job.time[b] = static_cast<uint8_t>(i * 31 + b);
        jobs.push_back(job);
    }
    const std::vector<std::string> expected = RunJobs(jobs);
    const int THREADS = 16;
    std::vector<std::vector<std::string>> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) results[t] = RunJobs(jobs);
        });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(expected, results[t]) << "thread " << t;
}

}  // namespace
