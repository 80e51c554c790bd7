// data.cpp -- a copy's data: in the kernel where it can, region by region for a file with holes, else by reads
#include <errno.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/layer.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace posix {
namespace {

const size_t COPY_BLOCK = 1 << 20;
// The kernel copies as much as one call allows; it stops early at the end of the file.
const size_t IN_KERNEL_CHUNK = 1 << 30;


// Reads `source` from its current offset into `target`, `limit` bytes or,
// when limit is negative, to its end, in a small block first and a larger one
// when more follows: for a file whose size is not known in advance (such as
// one under /proc) or a copy the kernel will not make. `*count` receives the
// bytes copied.
bool CopyByReads(int source, int target, off64_t limit, off64_t *count) {
    char first[512];
    char *block = first;
    size_t size = sizeof first;
    bool ok = true;
    *count = 0;
    while (limit != 0) {
        size_t wanted = limit > 0 && static_cast<uint64_t>(limit) < size ? static_cast<size_t>(limit) : size;
        ssize_t got = sys::read(source, block, wanted);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            ssize_t put = sys::write(target, block + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ok = false;
            else done += put;
        }
        if (!ok) break;
        *count += got;
        if (limit > 0) limit -= got;
        if (block == first) {
            char *larger = static_cast<char *>(sys::malloc(64 * 1024));
            if (larger != nullptr) block = larger, size = 64 * 1024;
        }
    }
    if (block != first) sys::free(block);
    return ok;
}

// Whether a failed in-kernel copy means only that the kernel cannot copy between these two files.
bool KernelCannotCopy(int error) { return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Copies the `length` bytes of `source` at `offset` to the same offset of
// `target`, stopping early where the source ends: the kernel's in-kernel copy
// where it works, otherwise sendfile, then reads and writes. `*reached`
// receives the offset where the copy ended.
bool CopyRange(int source, int target, off64_t offset, off64_t length, off64_t *reached) {
    off64_t in = offset, out = offset;
    const off64_t end = offset + length;
    *reached = offset;
    while (in < end) {
        size_t chunk = static_cast<size_t>(end - in < off64_t(IN_KERNEL_CHUNK) ? end - in : off64_t(IN_KERNEL_CHUNK));
        ssize_t copied = sys::copy_file_range(source, &in, target, &out, chunk, 0);
        *reached = in;
        if (copied > 0) continue;
        if (copied == 0) return true;
        if (errno == EINTR) continue;
        if (!KernelCannotCopy(errno)) return false;
        break;
    }
    if (in >= end) return true;
    if (sys::lseek(target, out, SEEK_SET) < 0) return false;
    off_t at = in;
    while (at < end) {
        ssize_t sent = sys::sendfile(target, source, &at, static_cast<size_t>(end - at < off_t(COPY_BLOCK) ? end - at : off_t(COPY_BLOCK)));
        *reached = at;
        if (sent > 0) continue;
        if (sent == 0) return true;
        if (errno == EINTR) continue;
        break;
    }
    if (at >= end) return true;
    // What is left, by reads and writes from where sendfile stopped.
    off64_t count = 0;
    bool copied = sys::lseek(source, at, SEEK_SET) >= 0 && sys::lseek(target, at, SEEK_SET) >= 0 &&
                  CopyByReads(source, target, end - at, &count);
    *reached = at + count;
    return copied;
}

// How a copy of a file with holes went: Unknown when the system cannot tell
// its regions, and the caller copies every byte instead.
enum class Regions { Copied, Failed, Unknown };

// Copies only the data regions of a file with holes, leaving the holes as
// holes, and gives the copy the source's size: the size it reported, or
// where its data ended when that came sooner (a file that shrank, or one
// that reports a size its content does not have).
Regions CopyRegions(int source, int target, off64_t size) {
    off_t at = 0;
    off64_t end = size;
    while (at < size) {
        off_t data = sys::lseek(source, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data from here on: a hole up to the end, which may have come closer.
            off_t last = sys::lseek(source, 0, SEEK_END);
            if (last < 0) return Regions::Failed;
            if (last < end) end = last;
            break;
        }
        if (data < 0) return at == 0 && (errno == EINVAL || errno == EOPNOTSUPP) ? Regions::Unknown : Regions::Failed;
        if (data >= size) break;  // data the file gained past the size it reported
        off_t hole = sys::lseek(source, data, SEEK_HOLE);
        if (hole < 0) return Regions::Failed;
        if (hole > size) hole = size;
        off64_t reached = 0;
        if (!CopyRange(source, target, data, hole - data, &reached)) return Regions::Failed;
        if (reached < hole) {
            end = reached;  // the source ended sooner than it said
            break;
        }
        at = hole;
    }
    return sys::ftruncate(target, end) == 0 ? Regions::Copied : Regions::Failed;
}

}  // namespace

// Writes the source, a regular file whose status is `original`, into the
// empty `target`, up to where its data ends and never past the size it
// reported when it was opened: a file of known size is copied up to that
// size, one with holes (fewer blocks than its size needs) only where it holds
// data, and one that reports no size is read to its end.
bool CopyData(int source, int target, const struct stat &original) {
    const off64_t size = original.st_size;
    off64_t copied = 0;
    if (size == 0) return CopyByReads(source, target, -1, &copied);
    if (static_cast<off64_t>(original.st_blocks) * 512 < size) {
        Regions result = CopyRegions(source, target, size);
        if (result != Regions::Unknown) return result == Regions::Copied;
    }
    return CopyRange(source, target, 0, size, &copied);
}

}  // namespace posix
}  // namespace kelvane
