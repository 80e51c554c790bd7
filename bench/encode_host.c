/* encode_host.c -- times Encode in the built module (Kelvane.dll or libkelvane.so) per character against a
   dependent square-root chain held in one register, and prints the two times and their ratio */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include "kelvane.h"

#ifdef _WIN32
#include <windows.h>
static double Seconds(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}
#else
#include <time.h>
static double Seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}
#endif

enum { TEXT_LENGTH = 4096, CHAIN_STEPS = 4096, REPETITIONS = 7 };
static const double TARGET_SECONDS = 0.2;

static char text[TEXT_LENGTH + 1];
static char code[TEXT_LENGTH + 1];

/* One step waits for the last through an add and a square root. The empty asm claims x in an SSE register
   ("x") each step, so the compiler can neither fold the chain nor move x through memory or another register;
   the disassembly of the loop is addsd, sqrtsd and the loop count. */
static double RunSqrtChain(double x) {
    for (uint32_t i = 0; i < CHAIN_STEPS; ++i) {
        x = sqrt(x + 1.0e12);
        __asm__ volatile("" : "+x"(x));
    }
    return x;
}

static volatile double chainSink;
static volatile int32_t encodeSink;

/* Seconds per call of Encode over the whole text, or of one chain of CHAIN_STEPS steps, over `calls` calls. */
static double TimeEncode(uint32_t calls) {
    const double start = Seconds();
    for (uint32_t i = 0; i < calls; ++i) encodeSink = Encode(code, text, TEXT_LENGTH, 271828 + i % 1000, 314159);
    return (Seconds() - start) / calls;
}

static double TimeChain(uint32_t calls) {
    double x = 2.0;
    const double start = Seconds();
    for (uint32_t i = 0; i < calls; ++i) x = RunSqrtChain(x);
    chainSink = x;
    return (Seconds() - start) / calls;
}

/* Enough calls for TARGET_SECONDS, judged from one call. */
static uint32_t CallsFor(double secondsPerCall) {
    const double calls = TARGET_SECONDS / secondsPerCall;
    return calls < 1 ? 1 : (uint32_t)calls;
}

int main(void) {
    /* A printable text in which every character differs from its neighbours. */
    uint32_t state = 12345;
    for (uint32_t i = 0; i < TEXT_LENGTH; ++i) {
        state = state * 1103515245u + 12345u;
        text[i] = (char)(' ' + 1 + (state >> 16) % 94);
    }
    if (Encode(code, text, TEXT_LENGTH, 271828, 314159) != TEXT_LENGTH) {
        fprintf(stderr, "encode_host: Encode did not write %d characters\n", TEXT_LENGTH);
        return 1;
    }
    const uint32_t encodeCalls = CallsFor(TimeEncode(1));
    const uint32_t chainCalls = CallsFor(TimeChain(1));
    /* The two alternate, and the best repetition of each counts: the one least disturbed by other load. */
    double encodeBest = 1e30, chainBest = 1e30;
    for (int r = 0; r < REPETITIONS; ++r) {
        const double encode = TimeEncode(encodeCalls);
        const double chain = TimeChain(chainCalls);
        if (encode < encodeBest) encodeBest = encode;
        if (chain < chainBest) chainBest = chain;
    }
    const double encodeNs = encodeBest * 1e9 / TEXT_LENGTH;
    const double chainNs = chainBest * 1e9 / CHAIN_STEPS;
    printf("encode_ns_per_character %.2f\n", encodeNs);
    printf("register_chain_ns_per_step %.2f\n", chainNs);
    printf("ratio %.2f\n", encodeNs / chainNs);
    return 0;
}
