// copy_causes.cpp -- the one table of FileCopy's causes as the command states them
#include "copy_causes.h"

#include <string.h>

#include "kelvane.h"
#include "platform/causes.h"

#define TEXT_OF(number) #number
#define NUMBER_TEXT(macro) TEXT_OF(macro)
#define PATH_MAX_TEXT NUMBER_TEXT(KELVANE_PATH_MAX)

namespace kelvane {
namespace cli {
namespace {

const char MISSING_HINT[] = "FileCopy makes one level of target directory: make its parents first";
const char OVERWRITE_HINT[] = "add --overwrite to replace it (not a directory, nor a file this same call wrote)";
const char CLOSE_HINT[] = "close the program that holds it and run the copy again";
const char SPACE_HINT[] = "free space on the target's volume";

// Every cause of platform/causes.h; CAUSE_NONE with a 0 would be a call that failed without recording why.
const CauseText CAUSES[] = {
    {CAUSE_NONE, "ERROR_SUCCESS", "FileCopy recorded no cause", nullptr},
    {CAUSE_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "a file or directory of the step does not exist", MISSING_HINT},
    {CAUSE_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "a directory of the path does not exist", MISSING_HINT},
    {CAUSE_TOO_MANY_OPEN_FILES, "ERROR_TOO_MANY_OPEN_FILES", "too many files are open", nullptr},
    {CAUSE_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "access is denied",
     "check the permissions and the read-only attribute of the entry and its directory"},
    {CAUSE_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "not enough memory", nullptr},
    {CAUSE_NOT_SAME_DEVICE, "ERROR_NOT_SAME_DEVICE", "the source and the target are on different volumes", nullptr},
    {CAUSE_WRITE_PROTECT, "ERROR_WRITE_PROTECT", "the volume is write-protected", nullptr},
    {CAUSE_GEN_FAILURE, "ERROR_GEN_FAILURE", "a general failure: the system told no more", nullptr},
    {CAUSE_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "another program has the file open", CLOSE_HINT},
    {CAUSE_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", "another program has locked part of the file", CLOSE_HINT},
    {CAUSE_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL", "the disk is full", SPACE_HINT},
    {CAUSE_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", "the file system does not support the operation", nullptr},
    {CAUSE_FILE_EXISTS, "ERROR_FILE_EXISTS", "the target exists", OVERWRITE_HINT},
    {CAUSE_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "the request is not valid (a file onto itself, or a bad argument)",
     nullptr},
    {CAUSE_DISK_FULL, "ERROR_DISK_FULL", "there is not enough space on the disk", SPACE_HINT},
    {CAUSE_INVALID_NAME, "ERROR_INVALID_NAME", "the name is not valid on this system", nullptr},
    {CAUSE_DIR_NOT_EMPTY, "ERROR_DIR_NOT_EMPTY", "the directory is not empty", nullptr},
    {CAUSE_BUSY, "ERROR_BUSY", "the entry is in use", CLOSE_HINT},
    {CAUSE_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS",
     "the target is a file this same call wrote, or the source's twin in other capitals",
     "give every file its own target name ('kelvane map' shows the names a pattern gives)"},
    {CAUSE_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE", "the path is too long",
     "a path holds at most " PATH_MAX_TEXT " characters"},
    {CAUSE_DIRECTORY, "ERROR_DIRECTORY", "the name is not that of a directory", nullptr},
    {CAUSE_DIRECTORY_NOT_SUPPORTED, "ERROR_DIRECTORY_NOT_SUPPORTED", "a directory stands where a file is wanted",
     nullptr},
    {CAUSE_NO_UNICODE_TRANSLATION, "ERROR_NO_UNICODE_TRANSLATION", "a name has no form in the entry's texts", nullptr},
    {CAUSE_CANCELLED, "ERROR_CANCELLED", "the copy was cancelled", nullptr},
    {CAUSE_CANT_RESOLVE_FILENAME, "ERROR_CANT_RESOLVE_FILENAME", "a path leads through too many links",
     nullptr},
};

}  // namespace

CauseText FindCause(uint32_t code) {
    for (const CauseText &cause : CAUSES) {
        if (cause.code == code) return cause;
    }
    return CauseText{code, nullptr, "the system reported a failure", nullptr};
}

std::string CauseWords(const CauseText &cause) {
    std::string words = std::string(cause.text) + " (error " + std::to_string(cause.code);
    return words + (cause.name != nullptr ? std::string(", ") + cause.name : std::string()) + ")";
}

std::string CauseHint(const CauseText &cause, uint32_t flags) {
    if (cause.hint == nullptr) return "";
    if (cause.hint == OVERWRITE_HINT && (flags & FILECOPY_OVERWRITE) != 0) return "";
    return cause.hint;
}

}  // namespace cli
}  // namespace kelvane
