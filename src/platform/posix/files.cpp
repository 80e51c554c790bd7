// files.cpp -- placeholder until the POSIX file layer lands: every service fails
#include "platform/native.h"

namespace kelvane {
namespace native {

FindHandle FindFirst(const char *, FindRecord *) { return KELVANE_INVALID_FIND_HANDLE; }
int FindNext(FindHandle, FindRecord *) { return 0; }
void FindEnd(FindHandle) {}
uint32_t GetAttributes(const char *) { return INVALID_ATTRIBUTES; }
int SetAttributes(const char *, uint32_t) { return 0; }
int MakeDirectory(const char *) { return 0; }
int Move(const char *, const char *, uint32_t) { return 0; }
int Copy(const char *, const char *, int) { return 0; }
int Delete(const char *) { return 0; }
int RemoveEmptyDirectory(const char *) { return 0; }
uint32_t GetFullPath(const char *, char *, uint32_t) { return 0; }
int SamePath(const char *, const char *) { return 0; }

}  // namespace native
}  // namespace kelvane
