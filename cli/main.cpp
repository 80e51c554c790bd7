// main.cpp -- kelvane, the library's operations on the command line: encode, timestamp, clsid, map, copy
//
// Each command parses its arguments, calls the same code the DLL exports and
// prints the result on one line, or with --json as one JSON document. Exit
// status: 0 on success, 1 when the operation failed, 2 for bad arguments;
// every error is one line on stderr.
// The commands work on UTF-8 texts: on Windows the UTF-16 command line is
// converted exactly, on POSIX systems the arguments are UTF-8 already. Output
// is UTF-8 too; a Windows console is given its characters (WriteText).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "code_page.h"
#include "copy_causes.h"
#include "copy_listener.h"
#include "dry_run_platform.h"
#include "interrupt.h"
#include "json_writer.h"
#include "kelvane.h"
#include "platform/platform.h"
#include "progress_bar.h"
#include "text/path_text.h"
#include "text/utf16.h"
#include "time_text.h"
#include "transfer/file_copy.h"
#include "transfer/wildcard_name.h"

#if defined(_WIN32)
// The C runtime leaves "*" and "?" in the arguments alone: patterns reach the library as typed.
int _dowildcard = 0;
#endif

namespace {

const int EXIT_FAILED = 1;
const int EXIT_USAGE = 2;
// The tool's own bound on a code's length, which keeps the output buffer to a few megabytes.
const uint32_t LONGEST_CODE = 1000000;
// The public limits as the messages state them.
const std::string KEY_RANGE = "0 to " + std::to_string(KELVANE_KEY_LIMIT - 1);
const std::string LENGTH_RANGE = "1 to " + std::to_string(LONGEST_CODE);
const std::string PATH_LIMIT = std::to_string(KELVANE_PATH_MAX);
// The most jobs `copy --jobs` takes (the pool itself runs at most eight workers).
const uint32_t MOST_JOBS = 64;
const std::string JOBS_RANGE = "1 to " + std::to_string(MOST_JOBS);

// One option of a command: its name, how many values follow it, and what was given.
struct Option {
    const char *name;
    int valueCount;
    bool seen;
    const char *values[2];
};

// Prints one line "kelvane COMMAND: MESSAGE" on stderr and gives the usage exit status.
int UsageError(const char *command, const std::string &message) {
    kelvane::cli::WriteText(stderr, std::string("kelvane ") + command + ": " + message + " (see 'kelvane " + command +
                                        " --help')\n");
    return EXIT_USAGE;
}

int OperationFailed(const char *command, const std::string &message) {
    kelvane::cli::WriteText(stderr, std::string("kelvane ") + command + ": " + message + "\n");
    return EXIT_FAILED;
}

std::string Quoted(const char *text) { return std::string("'") + text + "'"; }

// Reads 1 to 10 decimal digits no greater than limit.
bool ReadDecimal(const char *text, uint32_t limit, uint32_t *value) {
    size_t length = strlen(text);
    if (length == 0 || length > 10) return false;
    unsigned long long result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        result = result * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (result > limit) return false;
    *value = static_cast<uint32_t>(result);
    return true;
}

// Reads 1 to 8 hexadecimal digits, after an optional 0x.
bool ReadHexadecimal(const char *text, uint32_t *value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    size_t length = strlen(text);
    if (length == 0 || length > 8) return false;
    uint32_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        result = result << 4 | digit;
    }
    *value = result;
    return true;
}

// Reads the two values of --keys; false after reporting the first bad one.
bool ReadKeys(const char *command, const Option &keys, uint32_t out[2], int *status) {
    for (int i = 0; i < 2; ++i) {
        const char *text = keys.values[i];
        if (!ReadDecimal(text, 0xFFFFFFFFu, &out[i])) {
            *status = UsageError(command, "key " + Quoted(text) + " is not a decimal number from " + KEY_RANGE);
            return false;
        }
        if (out[i] >= KELVANE_KEY_LIMIT) {
            *status = UsageError(command, std::string("key ") + text + " is too large: keys go from " + KEY_RANGE);
            return false;
        }
    }
    return true;
}

Option *Find(std::vector<Option> &options, const char *name) {
    for (Option &option : options) {
        if (strcmp(option.name, name) == 0) return &option;
    }
    return nullptr;
}

// Whether the option `name` was given; false also for a name the command does not have.
bool Seen(std::vector<Option> &options, const char *name) {
    const Option *option = Find(options, name);
    return option != nullptr && option->seen;
}

// The value of a given option, or null when it was not given.
const char *Value(std::vector<Option> &options, const char *name, int index = 0) {
    const Option *option = Find(options, name);
    return option != nullptr && option->seen && index < option->valueCount ? option->values[index] : nullptr;
}

// Refuses a path argument holding '"': it is what cmd and the C runtime make of a final backslash
// before a closing quote ("C:\dst\" arrives as C:\dst"). Returns 0 when the path is clean.
int RefuseQuote(const char *command, const char *what, const char *path) {
    if (strchr(path, '"') == nullptr) return 0;
    return UsageError(command, std::string(what) + " " + Quoted(path) +
                                   " holds a '\"': Windows takes \\\" as a quote, so \"C:\\dst\\\" arrives as "
                                   "C:\\dst\"; write the final backslash twice (\"C:\\dst\\\\\") or leave the quotes off");
}

#if !defined(_WIN32)
// On POSIX systems "/" cannot be part of a name, and the library separates with "\" alone.
std::string WithBackslashes(const char *path) {
    std::string result(path);
    for (char &c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}
#else
std::string WithBackslashes(const char *path) { return std::string(path); }
#endif

// The UTF-16 form of a UTF-8 text into `wide`; false when the text is not UTF-8.
bool ToUtf16(const std::string &text, std::vector<kelvane_char16> *wide) {
    wide->assign(text.size() + 1, 0);
    return kelvane::Utf8ToUtf16(text.c_str(), wide->data(), static_cast<uint32_t>(wide->size())) != 0 || text.empty();
}

// Prints an encode command's code: the line itself, or with --json the document of the call.
int PrintCode(std::vector<Option> &options, const char *text, uint32_t length, const uint32_t keys[2],
              const char *entry, const char *pageText, const std::string &code) {
    if (!Seen(options, "--json")) {
        printf("%s\n", code.c_str());
        return 0;
    }
    kelvane::cli::JsonWriter json;
    json.BeginObject().Key("entry").String(entry).Key("code_page");
    if (pageText != nullptr) {
        json.Number(strtoul(pageText, nullptr, 10));
    } else {
        json.Null();
    }
    json.Key("text").String(text).Key("length").Number(length);
    json.Key("keys").BeginArray().Number(keys[0]).Number(keys[1]).EndArray();
    json.Key("code").String(code).EndObject();
    kelvane::cli::WriteText(stdout, json.Text());
    return 0;
}

// Prints EncodeW's code of a UTF-8 text: the text goes to the wide entry as UTF-16.
int PrintWideCode(const char *name, std::vector<Option> &options, const char *text, uint32_t length,
                  const uint32_t keys[2]) {
    std::vector<kelvane_char16> wide;
    if (!ToUtf16(text, &wide)) return UsageError(name, "TEXT is not UTF-8 text");
    std::vector<kelvane_char16> code(KELVANE_ENCODE_SIZE(length));
    int32_t written = EncodeW(code.data(), wide.data(), length, keys[0], keys[1]);
    if (written != static_cast<int32_t>(length)) return OperationFailed(name, "EncodeW produced no code");
    // The code's characters are digits and capital letters: one byte each.
    std::string ascii;
    for (int32_t i = 0; i < written; ++i) ascii += static_cast<char>(code[static_cast<size_t>(i)]);
    return PrintCode(options, text, length, keys, "EncodeW", nullptr, ascii);
}

int RunEncode(const char *name, std::vector<Option> &options, std::vector<const char *> &operands) {
    if (operands.empty()) return UsageError(name, "TEXT is missing");
    if (operands.size() > 1) return UsageError(name, "unexpected argument " + Quoted(operands[1]));
    const char *text = operands[0];
    if (text[0] == '\0') return UsageError(name, "TEXT is empty");
    const char *lengthText = Value(options, "--length");
    if (lengthText == nullptr) return UsageError(name, "--length N is required");
    if (!Seen(options, "--keys")) return UsageError(name, "--keys K1 K2 is required");
    uint32_t length;
    if (!ReadDecimal(lengthText, LONGEST_CODE, &length) || length == 0) {
        return UsageError(name, "length " + Quoted(lengthText) + " is not a number from " + LENGTH_RANGE);
    }
    uint32_t keys[2];
    int status;
    if (!ReadKeys(name, *Find(options, "--keys"), keys, &status)) return status;

    const char *pageText = Value(options, "--code-page");
    if (Seen(options, "--utf8")) {
        if (pageText != nullptr) {
            return UsageError(name, "--utf8 and --code-page cannot be combined: --utf8 gives EncodeW's code, the "
                                    "same on every code page; --code-page P gives Encode's on page P");
        }
        return PrintWideCode(name, options, text, length, keys);
    }

    // The DLL reads the installer's bytes in its ANSI code page: the text must be given in that page.
    std::string bytes(text);
    if (pageText != nullptr) {
        uint32_t page;
        if (!ReadDecimal(pageText, 65535, &page) || page == 0) {
            return UsageError(name, "code page " + Quoted(pageText) + " is not a number from 1 to 65535");
        }
        kelvane::cli::CodePageText converted = kelvane::cli::ToCodePage(text, page);
        switch (converted.result) {
        case kelvane::cli::Conversion::UNKNOWN_PAGE:
            return UsageError(name, "code page " + std::string(pageText) + " is not known on this system");
        case kelvane::cli::Conversion::NOT_UTF8:
            return UsageError(name, "TEXT is not UTF-8 text");
        case kelvane::cli::Conversion::UNMAPPABLE: {
            char character[16];
            snprintf(character, sizeof character, "U+%04X", static_cast<unsigned>(converted.character));
            return UsageError(name, std::string("TEXT holds ") + character + ", which code page " + pageText +
                                        " has no byte for: an installer on that page would pass '?' in its place");
        }
        case kelvane::cli::Conversion::DONE:
            bytes = converted.bytes;
            break;
        }
    } else if (!kelvane::cli::IsPlainAscii(text)) {
        return UsageError(name, "TEXT is not plain ASCII: add --utf8 for EncodeW's code (the same on every code "
                                "page), or --code-page P for Encode's code in an installer on ANSI code page P "
                                "(1252 Western European, 1250 Central European, 1251 Cyrillic, ...)");
    }

    std::string code(KELVANE_ENCODE_SIZE(length), '\0');
    int32_t written = Encode(&code[0], bytes.c_str(), length, keys[0], keys[1]);
    if (written != static_cast<int32_t>(length)) return OperationFailed(name, "Encode produced no code");
    code.resize(length);
    return PrintCode(options, text, length, keys, "Encode", pageText, code);
}

int RunTimestamp(const char *name, std::vector<Option> &options, std::vector<const char *> &operands) {
    if (!operands.empty()) return UsageError(name, "unexpected argument " + Quoted(operands[0]));
    if (!Seen(options, "--keys")) return UsageError(name, "--keys K1 K2 is required");
    uint32_t keys[2];
    int status;
    if (!ReadKeys(name, *Find(options, "--keys"), keys, &status)) return status;
    const char *timeText = Value(options, "--time");
    uint8_t block[16];
    if (timeText != nullptr && !kelvane::cli::ReadTimeText(timeText, block)) {
        return UsageError(name, "time " + Quoted(timeText) +
                                    " is not a date and time YYYY-MM-DDTHH:MM:SS.mmm from 1601 to 9999");
    }

    char code[KELVANE_TIMESTAMP_SIZE];
    int32_t written = EncodeDateTimeStr(code, keys[0], keys[1], timeText != nullptr ? block : nullptr);
    if (written != 32) return OperationFailed(name, "EncodeDateTimeStr produced no code");
    printf("%s\n", code);
    return 0;
}

int RunClsid(const char *name, std::vector<Option> &, std::vector<const char *> &operands) {
    if (operands.size() != 4) return UsageError(name, "four hexadecimal numbers A B C D are needed");
    uint32_t numbers[4];
    for (int i = 0; i < 4; ++i) {
        if (!ReadHexadecimal(operands[i], &numbers[i])) {
            return UsageError(name, Quoted(operands[i]) + " is not a number of 1 to 8 hexadecimal digits");
        }
    }
    char text[KELVANE_CLSID_SIZE];
    if (WriteCLSID(text, numbers[0], numbers[1], numbers[2], numbers[3]) != 38) {
        return OperationFailed(name, "WriteCLSID produced no text");
    }
    printf("%s\n", text);
    return 0;
}

int RunMap(const char *name, std::vector<Option> &options, std::vector<const char *> &operands) {
    if (operands.empty()) return UsageError(name, "PATTERN is missing");
    if (operands.size() < 2) return UsageError(name, "NAME is missing: give at least one file name");
    if (int status = RefuseQuote(name, "PATTERN", operands[0])) return status;
    // The target pattern is the name part of a target, as FileCopy takes it.
    std::string target = WithBackslashes(operands[0]);
    std::string pattern(target.size() + 1, '\0');
    pattern.resize(kelvane::GetNamePart(&pattern[0], target.c_str()));
    const bool json = Seen(options, "--json");
    kelvane::cli::JsonWriter document;
    document.BeginObject().Key("pattern").String(pattern).Key("names").BeginArray();
    for (size_t i = 1; i < operands.size(); ++i) {
        const char *found = operands[i];
        std::string mapped(strlen(found) + pattern.size() + 1, '\0');
        kelvane::MakeWildcardName(&mapped[0], found, pattern.c_str());
        mapped.resize(strlen(mapped.c_str()));
        if (json) {
            document.BeginObject().Key("name").String(found).Key("target").String(mapped).EndObject();
        } else {
            kelvane::cli::WriteText(stdout, std::string(found) + " -> " + mapped + "\n");
        }
    }
    if (json) kelvane::cli::WriteText(stdout, document.EndArray().EndObject().Text());
    return 0;
}

// The null device, where a dry run's step lines go when they are not to be shown.
FILE *OpenDiscard() {
#if defined(_WIN32)
    return fopen("NUL", "w");
#else
    return fopen("/dev/null", "w");
#endif
}

// The note for a call that succeeded without copying or moving anything. One probe of the source's
// directory tells a missing directory from one whose files did not match.
std::string NothingCopiedNote(const std::string &source) {
    std::string directory(source.size() + 2, '\0');
    directory.resize(kelvane::GetDirectoryPart(&directory[0], source.c_str()));
    // "dir\" is probed as "dir"; a root ("\", "X:\") keeps its separator.
    if (directory.size() > 1 && directory[directory.size() - 2] != ':') directory.pop_back();
    bool missing = !directory.empty() && kelvane::PlatformGetAttributes(directory.c_str()) == kelvane::INVALID_ATTRIBUTES;
    return missing ? "the directory of " + Quoted(source.c_str()) + " does not exist"
                   : Quoted(source.c_str()) + " matched no file";
}

// The document of a copy: the call, its totals and steps as the listener heard them, and how it ended.
std::string CopyDocument(const std::string &source, const std::string &target, uint32_t flags, bool dryRun,
                         const kelvane::cli::CopyHearing &hearing, int32_t result,
                         const kelvane::CopyOutcome &outcome) {
    kelvane::cli::JsonWriter json;
    json.BeginObject().Key("source").String(source).Key("target").String(target);
    json.Key("flags").Number(flags).Key("dry_run").Bool(dryRun);
    json.Key("totals");
    if (hearing.heardTotals) {
        json.BeginObject().Key("files").Number(hearing.filesTotal).Key("bytes").Number(hearing.bytesTotal).EndObject();
    } else {
        json.Null();
    }
    json.Key("steps").BeginArray();
    for (const kelvane::cli::HeardStep &step : hearing.steps) {
        json.BeginObject().Key("step").String(kelvane::cli::StepName(step.kind));
        json.Key("source").String(step.source).Key("target").String(step.target).Key("size").Number(step.size);
        json.EndObject();
    }
    json.EndArray().Key("result").Number(static_cast<uint64_t>(result)).Key("error");
    if (result == 1) {
        json.Null();
    } else {
        kelvane::cli::CauseText cause = kelvane::cli::FindCause(outcome.cause);
        json.BeginObject().Key("code").Number(cause.code).Key("name");
        if (cause.name != nullptr) {
            json.String(cause.name);
        } else {
            json.Null();
        }
        json.Key("text").String(cause.text).Key("source").String(outcome.source).Key("target").String(outcome.target);
        json.Key("hint");
        std::string hint = kelvane::cli::CauseHint(cause, flags);
        if (!hint.empty()) {
            json.String(hint);
        } else {
            json.Null();
        }
        json.EndObject();
    }
    return json.EndObject().Text();
}

// Why a call ended with 0, in the words of the library's record: the paths of the step it stopped at (either
// may be empty), then the cause: "'SOURCE' -> 'TARGET': TEXT (error N, NAME); HINT".
std::string FailureWords(const kelvane::CopyOutcome &outcome, uint32_t flags) {
    kelvane::cli::CauseText cause = kelvane::cli::FindCause(outcome.cause);
    std::string step = outcome.source[0] != '\0' ? Quoted(outcome.source) : std::string();
    if (outcome.target[0] != '\0') step += (step.empty() ? "" : " -> ") + Quoted(outcome.target);
    std::string words = step.empty() ? std::string() : step + ": ";
    words += kelvane::cli::CauseWords(cause);
    std::string hint = kelvane::cli::CauseHint(cause, flags);
    return hint.empty() ? words : words + "; " + hint;
}

int RunCopy(const char *name, std::vector<Option> &options, std::vector<const char *> &operands) {
    if (operands.size() < 2) return UsageError(name, operands.empty() ? "SOURCE and TARGET are missing" : "TARGET is missing");
    if (operands.size() > 2) return UsageError(name, "unexpected argument " + Quoted(operands[2]));
    // The arguments are path texts already: UTF-8 made exactly of the UTF-16 command line on Windows, the
    // bytes of the names on POSIX systems, where a name in another encoding is taken as it is.
    std::string source = WithBackslashes(operands[0]);
    std::string target = WithBackslashes(operands[1]);
    // The bound counts UTF-16 units, as the wide entry does: one for most characters, two past U+FFFF.
    if (kelvane::LongerThanUnits(source.c_str(), KELVANE_PATH_MAX)) {
        return UsageError(name, "SOURCE is longer than " + PATH_LIMIT + " characters");
    }
    if (kelvane::LongerThanUnits(target.c_str(), KELVANE_PATH_MAX)) {
        return UsageError(name, "TARGET is longer than " + PATH_LIMIT + " characters");
    }
    if (int status = RefuseQuote(name, "SOURCE", operands[0])) return status;
    if (int status = RefuseQuote(name, "TARGET", operands[1])) return status;
    uint32_t flags = 0;
    if (Seen(options, "--move")) flags |= FILECOPY_MOVE;
    if (Seen(options, "--overwrite")) flags |= FILECOPY_OVERWRITE;
    if (Seen(options, "--recurse")) flags |= FILECOPY_RECURSE;
    if (Seen(options, "--skip-existing")) flags |= FILECOPY_SKIP_EXISTING;
    if (Seen(options, "--if-newer")) flags |= FILECOPY_IF_NEWER;
    if (Seen(options, "--all-or-nothing")) flags |= FILECOPY_ALL_OR_NOTHING;
    const bool dryRun = Seen(options, "--dry-run"), json = Seen(options, "--json"), quiet = Seen(options, "--quiet");
    uint32_t jobs = 0;  // as many as copy best on this system
    if (const char *jobsText = Value(options, "--jobs")) {
        if (!ReadDecimal(jobsText, MOST_JOBS, &jobs) || jobs == 0)
            return UsageError(name, "jobs " + Quoted(jobsText) + " is not a number from " + JOBS_RANGE);
    }

    kelvane::cli::CopyHearing hearing;
    hearing.keepSteps = json;
    kelvane::cli::ProgressBar bar(stderr);
    if (!dryRun && !json && !quiet && kelvane::cli::IsTerminal(stderr)) hearing.progress = &bar;
    kelvane::CopyOutcome outcome = kelvane::CopyOutcome();
    hearing.startedAt = kelvane::cli::MonotonicMilliseconds();
    kelvane::cli::CatchInterrupt();
    int32_t result;
    if (dryRun) {
        // The overlay prints the step lines; the document takes the steps from the listener instead.
        FILE *steps = json || quiet ? OpenDiscard() : kelvane::cli::HoldFor(stdout);
        if (steps == nullptr) return OperationFailed(name, "the null device cannot be opened");
        kelvane::cli::BeginDryRun(steps);
        result = kelvane::FileCopyPathTexts(source.c_str(), target.c_str(), flags, kelvane::cli::HearCopyStep,
                                            &hearing, &outcome, jobs);
        kelvane::cli::EndDryRun();
        if (json || quiet) {
            fclose(steps);
        } else {
            kelvane::cli::ReleaseHold(steps, stdout);
            printf("result %d\n", static_cast<int>(result));
            fflush(stdout);
        }
    } else {
        result = kelvane::FileCopyPathTexts(source.c_str(), target.c_str(), flags, kelvane::cli::HearCopyStep,
                                            &hearing, &outcome, jobs);
        bar.Clear();
    }
    if (json) {
        kelvane::cli::WriteText(stdout, CopyDocument(source, target, flags, dryRun, hearing, result, outcome));
        fflush(stdout);
    }
    if (result == 1) {
        // Callers rely on a source that matches nothing succeeding; the command still says so.
        if (hearing.fileSteps == 0 && !json && !quiet) {
            kelvane::cli::WriteText(stderr, std::string("kelvane ") + name + ": note: " + NothingCopiedNote(source) +
                                                "; nothing was copied\n");
        }
        return 0;
    }
    std::string call = std::string(flags & FILECOPY_MOVE ? "move" : "copy") + " from " + Quoted(source.c_str()) +
                       " to " + Quoted(target.c_str());
    if (dryRun) return OperationFailed(name, call + " would fail: " + FailureWords(outcome, flags));
    return OperationFailed(name, call + " failed: " + FailureWords(outcome, flags) +
                                     (flags & FILECOPY_ALL_OR_NOTHING ? "; every change it made was undone"
                                                                      : "; files handled before the failure stay where they were put"));
}

// One command of the tool, stated once: the command list, both forms of its help and the parsing of its
// options are made from this record.
struct Command {
    const char *name;
    const char *usage;        // its arguments, after "kelvane NAME"
    const char *listedUsage;  // a shorter form of them for the command list, or null for usage itself
    const char *summary;      // what it does, in the command list
    std::string help;         // its description, after the usage line and a blank line
    int (*run)(const char *name, std::vector<Option> &options, std::vector<const char *> &operands);
    std::vector<Option> options;
};

std::vector<Command> Commands() {
    return {
        {"encode", "TEXT --length N --keys K1 K2 [--utf8 | --code-page P] [--json]", nullptr,
         "keyed code of N characters made from TEXT",
         std::string() +
             "Prints the keyed code of N characters (digits and capital letters) that Encode\n"
             "(or EncodeW, with --utf8) makes from TEXT and the keys K1 and K2. Letter case\n"
             "in TEXT does not matter; only its first N characters (bytes, for a text beyond\n"
             "ASCII) take part.\n"
             "\n"
             "  TEXT          the text to encode, not empty (after '--' it may start with '-')\n"
             "  --length N    the number of code characters, " + LENGTH_RANGE + "\n"
             "  --keys K1 K2  the two keys, decimal, each " + KEY_RANGE + "\n"
             "  --utf8        EncodeW's code instead: the code of TEXT's UTF-8 bytes, the same\n"
             "                on every build and code page. The one for new products.\n"
             "  --code-page P Encode's code in an installer on ANSI code page P (1252, 1250,\n"
             "                1251, ...): TEXT is converted into that page's bytes first, as\n"
             "                the DLL reads them there; a character the page lacks is refused.\n"
             "  --json        print one JSON document: entry, code_page, text, length,\n"
             "                keys and code\n"
             "A TEXT that is not plain ASCII needs one of the two.\n",
         RunEncode,
         {{"--length", 1, false, {}}, {"--keys", 2, false, {}}, {"--code-page", 1, false, {}},
          {"--utf8", 0, false, {}}, {"--json", 0, false, {}}}},
        {"timestamp", "--keys K1 K2 [--time YYYY-MM-DDTHH:MM:SS.mmm]", "--keys K1 K2 [--time T]",
         "keyed 32-digit code of a UTC date and time",
         std::string() +
             "Prints the keyed code of 32 hexadecimal digits that EncodeDateTimeStr makes\n"
             "from a date and time in UTC and the keys K1 and K2.\n"
             "\n"
             "  --keys K1 K2  the two keys, decimal, each " + KEY_RANGE + "\n"
             "  --time T      the UTC date and time to encode, for example\n"
             "                2026-12-18T11:21:35.250 (a trailing Z is allowed; years 1601\n"
             "                to 9999); the day of the week is worked out from the date.\n"
             "                Without --time the current UTC time is encoded.\n",
         RunTimestamp, {{"--keys", 2, false, {}}, {"--time", 1, false, {}}}},
        {"clsid", "A B C D", nullptr, "class identifier text of four hexadecimal numbers",
         "Prints the text WriteCLSID makes of four 32-bit numbers, each given as 1 to 8\n"
         "hexadecimal digits with an optional 0x: A is the first group, B the second and\n"
         "third, C the fourth and the start of the fifth, D the rest of the fifth.\n"
         "\n"
         "  kelvane clsid 00020906 0 C0000000 46   prints {00020906-0000-0000-C000-000000000046}\n",
         RunClsid, {}},
        {"map", "PATTERN NAME... [--json]", nullptr, "the target name each NAME gets under PATTERN",
         "Prints, for each file NAME, the name FileCopy gives it under the target\n"
         "pattern PATTERN, as 'NAME -> TARGET'. PATTERN may be a whole TARGET argument\n"
         "of 'kelvane copy': only its name part counts, as in a copy. An empty\n"
         "PATTERN, or one ending in a separator, keeps every name.\n"
         "\n"
         "  kelvane map '*.bak' report.txt README   prints report.txt -> report.bak\n"
         "                                                 README -> READMEbak\n"
         "\n"
         "  --json  print one JSON document: the pattern and each name with its target\n",
         RunMap, {{"--json", 0, false, {}}}},
        {"copy",
         "SOURCE TARGET [--move] [--overwrite] [--recurse] [--skip-existing] [--if-newer] [--all-or-nothing] "
         "[--jobs N] [--dry-run] [--json] [--quiet]",
         "SOURCE TARGET [OPTION...]",
         "copy or move the matching files of SOURCE",
         "Runs FileCopy: copies every file of SOURCE's directory whose name matches\n"
         "SOURCE's pattern into TARGET's directory, named by TARGET's pattern. A SOURCE\n"
         "ending in a separator takes every file; a TARGET ending in one keeps every name.\n"
         "Nothing is rolled back unless --all-or-nothing: files handled before a failure\n"
         "stay where they were put.\n"
         "\n"
         "  --move       move the files; remove source directories the move empties\n"
         "  --overwrite  replace existing target files\n"
         "  --recurse    descend into every subdirectory\n"
         "  --skip-existing   keep existing target files (a move leaves their sources);\n"
         "                    wins over --overwrite and --if-newer\n"
         "  --if-newer        replace an existing target only when its source was\n"
         "                    written later (needs no --overwrite)\n"
         "  --all-or-nothing  on a failure or Ctrl-C, undo every change the copy made\n"
         "  --jobs N     make a copy's files on up to N worker threads (1 to 64; at most\n"
         "               8 run), each still named in the order of one thread; 1 makes\n"
         "               every copy on the calling thread. Default: as many as copy\n"
         "               best on this system. A move takes no workers\n"
         "  --dry-run    change nothing: print each step FileCopy would take, one line\n"
         "               each, and the result it would return\n"
         "  --json       print one JSON document: the call, the totals, every step FileCopy\n"
         "               reported (with --dry-run: would take), the result and its cause\n"
         "  --quiet      print nothing but errors: no progress, no note, no dry-run lines;\n"
         "               the exit status tells the result\n"
         "\n"
         "A failure is told with the cause FileCopy recorded: the step it stopped at, its\n"
         "Windows error code and what to do about it. On a terminal a copy that lasts\n"
         "shows a progress bar on stderr. Ctrl-C stops the copy before its next step\n"
         "(a second one ends the tool at once).\n"
         "FileCopy makes one level of target directory: make its parents first.\n"
         "A SOURCE that matches nothing succeeds; the command says so on stderr.\n"
#if !defined(_WIN32)
         "\n"
         "Paths are Windows paths; on this system '/' is taken as '\\', so src/*.txt\n"
         "and 'src\\*.txt' mean the same.\n"
#endif
         ,
         RunCopy,
         {{"--move", 0, false, {}}, {"--overwrite", 0, false, {}}, {"--recurse", 0, false, {}},
          {"--skip-existing", 0, false, {}}, {"--if-newer", 0, false, {}}, {"--all-or-nothing", 0, false, {}},
          {"--jobs", 1, false, {}}, {"--dry-run", 0, false, {}}, {"--json", 0, false, {}}, {"--quiet", 0, false, {}}}},
    };
}

// The summaries of the command list start in this column; a usage that leaves less than two spaces before it
// puts its summary on the next line.
const size_t SUMMARY_COLUMN = 40;

// The tool's help: what it is for, then every command's usage and summary.
std::string GeneralHelp(const std::vector<Command> &commands) {
    std::string text =
        "usage: kelvane COMMAND [ARGUMENTS]\n"
        "\n"
        "Runs Kelvane's operations with the library's own code, so that a build server\n"
        "makes the codes an installer makes, and a rename can be tried before it ships.\n"
        "\n"
        "commands:\n";
    for (const Command &command : commands) {
        std::string line = std::string("  ") + command.name + " " +
                           (command.listedUsage != nullptr ? command.listedUsage : command.usage);
        line += line.size() + 2 <= SUMMARY_COLUMN ? std::string(SUMMARY_COLUMN - line.size(), ' ')
                                                  : "\n" + std::string(SUMMARY_COLUMN, ' ');
        text += line + command.summary + "\n";
    }
    return text +
           "\n"
           "An option's value is its next argument or follows '=': --length 8 or\n"
           "--length=8 (--keys takes two: --keys K1 K2).\n"
           "'kelvane help COMMAND' or 'kelvane COMMAND --help' describes one command;\n"
           "'kelvane --version' prints the version.\n"
           "Exit status: 0 on success, 1 when the operation failed, 2 for bad arguments.\n";
}

// One command's help, for 'kelvane help COMMAND' and 'kelvane COMMAND --help' alike.
int PrintHelp(const Command &command) {
    std::string text = "usage: kelvane " + std::string(command.name) + " " + command.usage + "\n\n" + command.help;
    fputs(text.c_str(), stdout);
    return 0;
}

Command *FindCommand(std::vector<Command> &commands, const char *name) {
    for (Command &command : commands) {
        if (strcmp(command.name, name) == 0) return &command;
    }
    return nullptr;
}

int UnknownCommand(const char *name) {
    kelvane::cli::WriteText(stderr, std::string("kelvane: unknown command '") + name + "' (see 'kelvane --help')\n");
    return EXIT_USAGE;
}

bool IsHelp(const char *argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

// Sorts a command's arguments into options and operands; "--" ends the options.
int RunCommand(Command &command, int argc, char **argv) {
    std::vector<const char *> operands;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const char *argument = argv[i];
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            operands.push_back(argument);
            continue;
        }
        if (strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (IsHelp(argument)) return PrintHelp(command);
        // "--name=value" gives an option of one value that value.
        const char *equals = strchr(argument, '=');
        std::string name = equals != nullptr ? std::string(argument, static_cast<size_t>(equals - argument)) : argument;
        Option *option = Find(command.options, name.c_str());
        if (option == nullptr) return UsageError(command.name, "unknown option " + Quoted(name.c_str()));
        if (option->seen) return UsageError(command.name, name + " is given twice");
        if (equals != nullptr) {
            if (option->valueCount == 0) return UsageError(command.name, name + " takes no value");
            if (option->valueCount == 2) {
                return UsageError(command.name, name + " takes two values, as two arguments: " + name + " K1 K2");
            }
            option->seen = true;
            option->values[0] = equals + 1;
            continue;
        }
        if (argc - 1 - i < option->valueCount) {
            return UsageError(command.name, std::string(argument) +
                                                (option->valueCount == 1 ? " needs a value" : " needs two values"));
        }
        option->seen = true;
        for (int v = 0; v < option->valueCount; ++v) option->values[v] = argv[++i];
    }
    return command.run(command.name, command.options, operands);
}

int Main(int argc, char **argv) {
    std::vector<Command> commands = Commands();
    if (argc < 2) {
        fputs("kelvane: no command given (see 'kelvane --help')\n", stderr);
        return EXIT_USAGE;
    }
    const char *name = argv[1];
    if (strcmp(name, "--version") == 0) {
        printf("kelvane %s\n", KELVANE_FILE_VERSION_TEXT);
        return 0;
    }
    if (IsHelp(name) || strcmp(name, "help") == 0) {
        if (strcmp(name, "help") != 0 || argc < 3) {
            fputs(GeneralHelp(commands).c_str(), stdout);
            return 0;
        }
        Command *command = FindCommand(commands, argv[2]);
        return command != nullptr ? PrintHelp(*command) : UnknownCommand(argv[2]);
    }
    Command *command = FindCommand(commands, name);
    return command != nullptr ? RunCommand(*command, argc - 2, argv + 2) : UnknownCommand(name);
}

}  // namespace

#if defined(_WIN32)
// Windows gives the command line as UTF-16 (linked with -municode): each argument becomes its exact
// UTF-8 text, never passing through a code page, so that every name and text arrives whole.
int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) {
        std::string text(wcslen(argv[i]) * kelvane::UTF8_BYTES_PER_UNIT + 1, '\0');
        text.resize(kelvane::Utf16ToUtf8(argv[i], &text[0], static_cast<uint32_t>(text.size())));
        texts.push_back(text);
    }
    std::vector<char *> arguments;
    for (std::string &text : texts) arguments.push_back(&text[0]);
    arguments.push_back(nullptr);
    return Main(argc, arguments.data());
}
#else
int main(int argc, char **argv) { return Main(argc, argv); }
#endif
