// copy_causes.h -- the causes FileCopy records, in words: each Windows code's name, a short text and a hint
#ifndef KELVANE_CLI_COPY_CAUSES_H
#define KELVANE_CLI_COPY_CAUSES_H

#include <stdint.h>

#include <string>

namespace kelvane {
namespace cli {

struct CauseText {
    uint32_t code;     // the Windows code, a CAUSE_* of platform/causes.h
    const char *name;  // its ERROR_* name
    const char *text;  // what happened, in a few words
    const char *hint;  // what to do about it, or null; may name the copy's options
};

// The record of `code`; for a code outside the table a record with that code, no name and a general text.
CauseText FindCause(uint32_t code);

// The words for one cause, as the command prints them: "TEXT (error CODE, NAME)".
std::string CauseWords(const CauseText &cause);

// The hint for a cause in a call with `flags`, or "": a hint to add an option the call already had is left out.
std::string CauseHint(const CauseText &cause, uint32_t flags);

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_COPY_CAUSES_H
