// native.h -- the build's own implementation of the platform services
//
// platform/win32 or platform/posix defines these, one for one with the
// Platform* functions of platform.h, whose contracts they keep. direct.cpp
// forwards to them in the library; the test double forwards to them after
// recording the call. Each service has the same verb here as in platform.h.
//
// <windows.h> defines CreateDirectory, MoveFile, CopyFile, DeleteFile and
// RemoveDirectory as macros for their A and W forms, which would rename these
// declarations. Files that include it do so before this header, which removes
// the macros; the Windows layer then calls the kernel's functions by their W names.
#ifndef KELVANE_PLATFORM_NATIVE_H
#define KELVANE_PLATFORM_NATIVE_H

#include "platform/platform.h"

#undef CreateDirectory
#undef MoveFile
#undef CopyFile
#undef DeleteFile
#undef RemoveDirectory

namespace kelvane {
namespace native {

FindHandle FindFirst(const char *pattern, FindRecord *record);
FindHandle FindFirstNames(const char *pattern, FindRecord *record);
int FindNext(FindHandle handle, FindRecord *record);
void FindClose(FindHandle handle);
uint32_t GetAttributes(const char *path);
int SetAttributes(const char *path, uint32_t attributes);
int CreateDirectory(const char *path);
int MoveFile(const char *from, const char *to, uint32_t mode);
int CopyFile(const char *from, const char *to, int failIfExists);
int CopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added);
int GetFileFacts(const char *path, FileFacts *facts);
int GetIdentity(const char *path, FileIdentity *identity);
void *HoldDirectory(const char *path, int followLink, FileIdentity *identity);
void ReleaseDirectory(void *hold);
int DeleteFile(const char *path);
int RemoveDirectory(const char *path);
uint32_t GetFullPath(const char *path, char *out, uint32_t capacity);
int SamePath(const char *first, const char *second);
uint32_t FromCodePage(const char *text, char *out, uint32_t capacity);
void *AllocScratch(size_t size);
void FreeScratch(void *block);
void GetSystemTime(SystemTime *time);

}  // namespace native
}  // namespace kelvane

#endif  // KELVANE_PLATFORM_NATIVE_H
