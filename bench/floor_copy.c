/* floor_copy.c -- the fewest system calls a crash-safe recursive copy with FileCopy's semantics needs:
   floor_copy SOURCE_DIR TARGET_DIR

   Per file: open, fstat, fgetxattr (the stored attribute word), an unnamed file in the target directory,
   copy_file_range, fchmod, futimens, linkat (which fails on an existing name), two closes. Directories are
   read once with their entry types. A yardstick for the benchmark, not a tool: it stops at the first error. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static int fail(const char *what, const char *path) {
    fprintf(stderr, "floor_copy: %s %s: %s\n", what, path, strerror(errno));
    return 0;
}

static int copy_file(int source_directory, int target_directory, const char *name) {
    int in = openat(source_directory, name, O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail("open", name);
    struct stat original;
    char word[64];
    if (fstat(in, &original) != 0) return fail("fstat", name);
    ssize_t stored = fgetxattr(in, "user.DOSATTRIB", word, sizeof word);
    int out = openat(target_directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0) return fail("open an unnamed file for", name);
    if (original.st_size > 0 && copy_file_range(in, NULL, out, NULL, (size_t)original.st_size, 0) < 0)
        return fail("copy", name);
    if (stored > 0 && fsetxattr(out, "user.DOSATTRIB", word, (size_t)stored, 0) != 0) return fail("store", name);
    struct timespec times[2] = {{0, UTIME_NOW}, original.st_mtim};
    if (fchmod(out, original.st_mode & 0777) != 0 || futimens(out, times) != 0) return fail("set", name);
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    if (linkat(AT_FDCWD, self, target_directory, name, AT_SYMLINK_FOLLOW) != 0) return fail("link", name);
    close(out);
    close(in);
    return 1;
}

static int copy_tree(int source_directory, int target_directory) {
    DIR *listing = fdopendir(dup(source_directory));
    if (listing == NULL) return fail("list", "directory");
    int ok = 1;
    struct dirent *entry;
    while (ok && (entry = readdir(listing)) != NULL) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (entry->d_type == DT_DIR) {
            if (mkdirat(target_directory, name, 0777) != 0) return fail("make", name);
            int from = openat(source_directory, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int to = openat(target_directory, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (from < 0 || to < 0) return fail("open", name);
            ok = copy_tree(from, to);
            close(from);
            close(to);
        } else {
            ok = copy_file(source_directory, target_directory, name);
        }
    }
    closedir(listing);
    return ok;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_copy SOURCE_DIR TARGET_DIR\n");
        return 2;
    }
    if (mkdir(argv[2], 0777) != 0 && errno != EEXIST) return fail("make", argv[2]) + 1;
    int from = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int to = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0 || to < 0) return fail("open", argv[1]) + 1;
    return copy_tree(from, to) ? 0 : 1;
}
