// file_copy_paths_fuzzer.cpp -- FileCopy's splitting and composition of paths, over a make-believe file system
//
// Input: a flag byte, a byte seeding the make-believe file system's answers,
// then the source, the target, a found file name and a found directory name,
// separated by NULs. This program supplies the platform services that reach
// files itself (so no real file is touched): every directory lists ".", "..",
// the found file and, a few levels deep, the found directory; the other
// services answer from the seed. Each path handed to the platform must fit a
// path text; every listing must be closed, every scratch block released and
// every pool closed when FileCopy returns, with nothing prepared left in it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/forwarding.h"
#include "transfer/file_copy.h"
#include "text/name_rules.h"

namespace {

const int DEEPEST_LISTING = 6;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

struct World {
    const char *fileName;
    const char *directoryName;
    uint32_t state;
    int openListings;
    int liveScratch;
    int holds;  // held directories not yet released, the newest last
    int pools;  // pools opened and not yet closed
    int prepared;  // copies the open pool took and nobody asked for or dropped
} world;

// The next answer of the make-believe file system: true with odds of about 3 in 4.
bool Yes() {
    world.state ^= world.state << 13;
    world.state ^= world.state >> 17;
    world.state ^= world.state << 5;
    return (world.state & 3) != 0;
}

void CheckPath(const char *path) {
    Check(path != nullptr);
    Check(strlen(path) < kelvane::PATH_TEXT_SIZE);
}

struct Listing {
    int next;
    bool withDirectory;
};

bool Fill(Listing *listing, kelvane::FindRecord *record) {
    memset(record, 0, sizeof *record);
    const char *name;
    switch (listing->next++) {
    case 0: name = "."; record->attributes = kelvane::ATTRIBUTE_DIRECTORY; break;
    case 1: name = ".."; record->attributes = kelvane::ATTRIBUTE_DIRECTORY; break;
    case 2: name = world.fileName; record->attributes = kelvane::ATTRIBUTE_ARCHIVE; break;
    case 3:
        if (!listing->withDirectory) return false;
        name = world.directoryName;
        record->attributes = kelvane::ATTRIBUTE_DIRECTORY;
        break;
    default: return false;
    }
    strncpy(record->name, name, sizeof record->name - 1);
    return true;
}

}  // namespace

namespace kelvane {
namespace {

// The make-believe services; the comparison of texts, the code page and the clock touch no file and are native.
struct MadeUpServices : NativeServices {
    static FindHandle FindFirst(const char *pattern, FindRecord *record) {
        CheckPath(pattern);
        if (!Yes()) return Yes() ? KELVANE_INVALID_FIND_HANDLE : KELVANE_FAILED_FIND_HANDLE;
        int depth = 0;
        for (const char *c = pattern; *c != '\0'; ++c) depth += *c == '\\';
        Listing *listing = new Listing{0, depth < DEEPEST_LISTING && world.directoryName[0] != '\0'};
        Fill(listing, record);
        ++world.openListings;
        return listing;
    }

    // The names-only listing gives the same make-believe entries.
    static FindHandle FindFirstNames(const char *pattern, FindRecord *record) { return FindFirst(pattern, record); }

    // A listing fails on its way now and then.
    static int FindNext(FindHandle handle, FindRecord *record) {
        Check(handle != KELVANE_INVALID_FIND_HANDLE && handle != KELVANE_FAILED_FIND_HANDLE);
        if (!Yes() && !Yes()) return -1;
        return Fill(static_cast<Listing *>(handle), record) ? 1 : 0;
    }

    static void FindClose(FindHandle handle) {
        Check(handle != KELVANE_INVALID_FIND_HANDLE && handle != KELVANE_FAILED_FIND_HANDLE);
        delete static_cast<Listing *>(handle);
        --world.openListings;
    }

    static uint32_t GetAttributes(const char *path) {
        CheckPath(path);
        if (!Yes()) return INVALID_ATTRIBUTES;
        size_t length = strlen(path);
        return length != 0 && path[length - 1] == '\\' ? ATTRIBUTE_DIRECTORY : (Yes() ? ATTRIBUTE_ARCHIVE : INVALID_ATTRIBUTES);
    }

    static int SetAttributes(const char *path, uint32_t) {
        CheckPath(path);
        return 1;
    }

    static int CreateDirectory(const char *path) {
        CheckPath(path);
        return Yes();
    }

    static int MoveFile(const char *from, const char *to, uint32_t mode) {
        CheckPath(from);
        CheckPath(to);
        Check(mode == 0 || mode == MOVE_REPLACE_EXISTING);
        return Yes();
    }

    static int CopyFile(const char *from, const char *to, int failIfExists) {
        CheckPath(from);
        CheckPath(to);
        Check(failIfExists == 0 || failIfExists == 1);
        return Yes();
    }

    static int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t) {
        return CopyFile(from, to, failIfExists);
    }

    static int GetFileFacts(const char *path, FileFacts *facts) {
        CheckPath(path);
        facts->size = 1;
        facts->lastWriteTime = 1;
        return Yes();
    }

    // One volume; each path text its own file (a final separator aside), so that only the same spelling is the same file.
    static void IdentityOf(const char *path, FileIdentity *identity) {
        size_t length = strlen(path);
        if (length > 1 && IsPathSeparator(path[length - 1])) --length;
        uint64_t hash = 14695981039346656037u;
        for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(path[i])) * 1099511628211u;
        identity->volume = 1;
        identity->index = hash | 1;
        identity->links = 1;
    }

    static int GetIdentity(const char *path, FileIdentity *identity) {
        CheckPath(path);
        if (!Yes()) return 0;
        IdentityOf(path, identity);
        return 1;
    }

    // A hold is the number of holds before it, plus one; released in reverse order.
    static void *HoldDirectory(const char *path, int followLink, FileIdentity *identity) {
        CheckPath(path);
        Check(followLink == 0 || followLink == 1);
        if (!Yes()) return nullptr;
        IdentityOf(path, identity);
        return reinterpret_cast<void *>(static_cast<uintptr_t>(++world.holds));
    }

    static void ReleaseDirectory(void *hold) {
        if (hold == nullptr) return;
        Check(reinterpret_cast<uintptr_t>(hold) == static_cast<uintptr_t>(world.holds));
        --world.holds;
    }

    static int DeleteFile(const char *path) {
        CheckPath(path);
        return 1;
    }

    static int RemoveDirectory(const char *path) {
        CheckPath(path);
        return Yes();
    }

    static uint32_t GetFullPath(const char *path, char *out, uint32_t capacity) {
        CheckPath(path);
        size_t length = strlen(path);
        if (!Yes() || length >= capacity) return 0;
        memcpy(out, path, length + 1);
        return static_cast<uint32_t>(length);
    }

    // A pool that starts no thread: it takes prepared copies by the seed, and makes every copy in order.
    static void *OpenCopies(uint32_t) {
        if (!Yes()) return nullptr;
        ++world.pools;
        return &world.pools;
    }

    static int PrepareCopy(void *copies, const char *from, const char *to, uint32_t) {
        Check(copies == &world.pools);
        CheckPath(from);
        CheckPath(to);
        if (!Yes()) return 0;
        ++world.prepared;
        return 1;
    }

    static int CopyPrepared(void *copies, const char *from, const char *to, int failIfExists, uint32_t added) {
        Check(copies == &world.pools && world.prepared > 0);
        --world.prepared;
        return CopyFileWithAttributes(from, to, failIfExists, added);
    }

    static void DropPrepared(void *copies) {
        Check(copies == &world.pools);
        world.prepared = 0;
    }

    static void CloseCopies(void *copies) {
        Check(copies == &world.pools);
        Check(world.prepared == 0);
        --world.pools;
    }

    static void *AllocScratch(size_t size) {
        if (!Yes() && !Yes()) return nullptr;
        ++world.liveScratch;
        return malloc(size);
    }

    static void FreeScratch(void *block) {
        if (block == nullptr) return;
        --world.liveScratch;
        free(block);
    }
};

}  // namespace

KELVANE_DEFINE_PLATFORM_SERVICES(MadeUpServices)

}  // namespace kelvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // Four texts, each ended by a NUL that the input may leave out.
    char *texts = static_cast<char *>(malloc(size + 4));
    memcpy(texts, data + 2, size - 2);
    memset(texts + size - 2, 0, 6);
    const char *parts[4];
    const char *at = texts;
    for (int i = 0; i < 4; ++i) {
        parts[i] = at;
        at += strlen(at) + 1;
        if (at > texts + size + 3) at = texts + size + 3;
    }
    world.fileName = parts[2][0] != '\0' ? parts[2] : "file.txt";
    world.directoryName = parts[3];
    world.state = 0x9E3779B9u ^ data[1];
    world.openListings = 0;
    world.holds = 0;
    world.liveScratch = 0;
    world.pools = world.prepared = 0;

    int32_t result = kelvane::FileCopy(parts[0], parts[1], data[0]);
    Check(result == 0 || result == 1);
    Check(world.openListings == 0);
    Check(world.holds == 0);
    Check(world.liveScratch == 0);
    Check(world.pools == 0);
    free(texts);
    return 0;
}
