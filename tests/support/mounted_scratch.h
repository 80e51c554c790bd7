// mounted_scratch.h -- a private 1 MiB tmpfs mounted on a scratch directory for an object's lifetime (POSIX, root only)
#ifndef KELVANE_TESTS_SUPPORT_MOUNTED_SCRATCH_H
#define KELVANE_TESTS_SUPPORT_MOUNTED_SCRATCH_H

#include <sys/mount.h>

#include <filesystem>

namespace kelvane {
namespace testing {

// Mounted() tells whether the system let it be mounted (it needs root).
class MountedScratch {
public:
    explicit MountedScratch(const std::filesystem::path &at) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = mount("kelvane-test", at.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~MountedScratch() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    MountedScratch(const MountedScratch &) = delete;
    MountedScratch &operator=(const MountedScratch &) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_;
};

}  // namespace testing
}  // namespace kelvane

#endif  // KELVANE_TESTS_SUPPORT_MOUNTED_SCRATCH_H
