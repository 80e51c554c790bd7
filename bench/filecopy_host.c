/* filecopy_host.c -- calls FileCopy in the module once (Kelvane.dll through its import library, or libkelvane.so):
   filecopy_host SOURCE TARGET FLAGS */
#include <stdio.h>
#include <stdlib.h>

#include "kelvane.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: filecopy_host SOURCE TARGET FLAGS\n");
        return 2;
    }
    return FileCopy(argv[1], argv[2], (uint32_t)strtoul(argv[3], NULL, 0)) == 1 ? 0 : 1;
}
