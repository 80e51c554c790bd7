/* filecopy_host.c -- calls FileCopy in the module once (Kelvane.dll through its import library, or libkelvane.so):
   filecopy_host SOURCE TARGET FLAGS [--progress]; with --progress through FileCopyEx and a callback that
   only counts, which shows what the totals and the steps cost */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelvane.h"

static int32_t KELVANE_CALL CountSteps(void *context, uint32_t step, const char *source, const char *target,
                                       uint32_t size_kib, uint32_t files_done, uint32_t files_total,
                                       uint32_t kib_done, uint32_t kib_total) {
    (void)step, (void)source, (void)target, (void)size_kib, (void)files_done, (void)files_total, (void)kib_done,
        (void)kib_total;
    ++*(unsigned long *)context;
    return FILECOPY_CONTINUE;
}

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5 || (argc == 5 && strcmp(argv[4], "--progress") != 0)) {
        fprintf(stderr, "usage: filecopy_host SOURCE TARGET FLAGS [--progress]\n");
        return 2;
    }
    const uint32_t flags = (uint32_t)strtoul(argv[3], NULL, 0);
    unsigned long steps = 0;
    const int32_t result = argc == 5 ? FileCopyEx(argv[1], argv[2], flags, CountSteps, &steps)
                                     : FileCopy(argv[1], argv[2], flags);
    if (result != 1) fprintf(stderr, "filecopy_host: FileCopy failed with %lu\n", (unsigned long)FileCopyLastError());
    return result == 1 ? 0 : 1;
}
