// native.h -- the build's own implementation of the platform services
//
// platform/win32 or platform/posix defines these, one for one with the
// Platform* functions of platform.h, whose contracts they keep. direct.cpp
// forwards to them in the library; the test double forwards to them after
// recording the call.
#ifndef KELVANE_PLATFORM_NATIVE_H
#define KELVANE_PLATFORM_NATIVE_H

#include "platform/platform.h"

namespace kelvane {
namespace native {

FindHandle FindFirst(const char *pattern, FindRecord *record);
FindHandle FindFirstNames(const char *pattern, FindRecord *record);
int FindNext(FindHandle handle, FindRecord *record);
void FindEnd(FindHandle handle);
uint32_t GetAttributes(const char *path);
int SetAttributes(const char *path, uint32_t attributes);
int MakeDirectory(const char *path);
int Move(const char *from, const char *to, uint32_t mode);
int Copy(const char *from, const char *to, int failIfExists);
int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added);
int GetFileFacts(const char *path, FileFacts *facts);
int Delete(const char *path);
int RemoveEmptyDirectory(const char *path);
uint32_t GetFullPath(const char *path, char *out, uint32_t capacity);
int SamePath(const char *first, const char *second);
void *AllocScratch(size_t size);
void FreeScratch(void *block);
void CurrentTime(SystemTime *time);

}  // namespace native
}  // namespace kelvane

#endif  // KELVANE_PLATFORM_NATIVE_H
