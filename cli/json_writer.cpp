// json_writer.cpp -- JSON strings from UTF-8 texts and POSIX names, and the commas between values
#include "json_writer.h"

#include <stdio.h>

#include "text/utf16.h"

namespace kelvane {
namespace cli {
namespace {

void AppendEscape(std::string *out, uint32_t unit) {
    char escape[8];
    snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
    *out += escape;
}

bool IsSurrogate(uint32_t code) { return code >= 0xD800 && code < 0xE000; }

}  // namespace

void AppendJsonString(std::string *out, const char *text) {
    *out += '"';
    while (*text != '\0') {
        const unsigned char byte = static_cast<unsigned char>(*text);
        uint32_t code;
        const uint32_t size = CharacterLength(text, &code);
        if (size > 1 && !IsSurrogate(code)) {
            out->append(text, size);
        } else if (size > 1) {
#if defined(_WIN32)
            AppendEscape(out, code);
#else
            for (uint32_t i = 0; i < size; ++i) AppendEscape(out, 0xDC00 + static_cast<unsigned char>(text[i]));
#endif
        } else if (byte >= 0x80) {
            AppendEscape(out, 0xDC00 + byte);
        } else if (byte == '"' || byte == '\\') {
            *out += '\\';
            *out += static_cast<char>(byte);
        } else if (byte == '\n') {
            *out += "\\n";
        } else if (byte == '\r') {
            *out += "\\r";
        } else if (byte == '\t') {
            *out += "\\t";
        } else if (byte < 0x20) {
            AppendEscape(out, byte);
        } else {
            *out += static_cast<char>(byte);
        }
        text += size;
    }
    *out += '"';
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) text_ += ',';
        empty_.back() = false;
    }
}

JsonWriter &JsonWriter::Open(char bracket) {
    BeforeValue();
    text_ += bracket;
    empty_.push_back(true);
    return *this;
}

JsonWriter &JsonWriter::Close(char bracket) {
    text_ += bracket;
    empty_.pop_back();
    if (empty_.empty()) text_ += '\n';
    return *this;
}

JsonWriter &JsonWriter::Key(const char *name) {
    BeforeValue();
    AppendJsonString(&text_, name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter &JsonWriter::String(const char *text) {
    BeforeValue();
    AppendJsonString(&text_, text);
    return *this;
}

JsonWriter &JsonWriter::Number(uint64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter &JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

}  // namespace cli
}  // namespace kelvane
