// direct.cpp -- the library's platform services: straight to the build's own implementation
#include "platform/native.h"

namespace kelvane {

FindHandle PlatformFindFirst(const char *pattern, FindRecord *record) { return native::FindFirst(pattern, record); }
FindHandle PlatformFindFirstNames(const char *pattern, FindRecord *record) { return native::FindFirstNames(pattern, record); }
int PlatformFindNext(FindHandle handle, FindRecord *record) { return native::FindNext(handle, record); }
void PlatformFindClose(FindHandle handle) { native::FindClose(handle); }
uint32_t PlatformGetAttributes(const char *path) { return native::GetAttributes(path); }
int PlatformSetAttributes(const char *path, uint32_t attributes) { return native::SetAttributes(path, attributes); }
int PlatformCreateDirectory(const char *path) { return native::CreateDirectory(path); }
int PlatformMoveFile(const char *from, const char *to, uint32_t mode) { return native::MoveFile(from, to, mode); }
int PlatformCopyFile(const char *from, const char *to, int failIfExists) { return native::CopyFile(from, to, failIfExists); }
int PlatformCopyFileWithAttributes(const char *from, const char *to, int failIfExists, uint32_t added) {
    return native::CopyFileWithAttributes(from, to, failIfExists, added);
}
int PlatformGetFileFacts(const char *path, FileFacts *facts) { return native::GetFileFacts(path, facts); }
int PlatformGetIdentity(const char *path, FileIdentity *identity) { return native::GetIdentity(path, identity); }
void *PlatformHoldDirectory(const char *path, int followLink, FileIdentity *identity) {
    return native::HoldDirectory(path, followLink, identity);
}
void PlatformReleaseDirectory(void *hold) { native::ReleaseDirectory(hold); }
int PlatformDeleteFile(const char *path) { return native::DeleteFile(path); }
int PlatformRemoveDirectory(const char *path) { return native::RemoveDirectory(path); }
uint32_t PlatformGetFullPath(const char *path, char *out, uint32_t capacity) { return native::GetFullPath(path, out, capacity); }
int PlatformSamePath(const char *first, const char *second) { return native::SamePath(first, second); }
uint32_t PlatformFromCodePage(const char *text, char *out, uint32_t capacity) {
    return native::FromCodePage(text, out, capacity);
}
void *PlatformAllocScratch(size_t size) { return native::AllocScratch(size); }
void PlatformFreeScratch(void *block) { native::FreeScratch(block); }
void PlatformGetSystemTime(SystemTime *time) { native::GetSystemTime(time); }

}  // namespace kelvane
