// json_writer.h -- one JSON document built as text: objects, arrays, numbers and strings escaped exactly
#ifndef KELVANE_CLI_JSON_WRITER_H
#define KELVANE_CLI_JSON_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace kelvane {
namespace cli {

// Appends text to out as a JSON string, quotes included. Whole UTF-8 characters stay as they are; '"', '\\'
// and the control characters are escaped. A byte that starts no whole character (a POSIX name in another
// encoding) becomes \uDCxx, xx being the byte, as Python's "surrogateescape" reads it, so that
// os.fsencode() of the string gives the name's bytes back. On Windows, where texts come from UTF-16, a lone
// surrogate of a name (held in its generalised three-byte form) becomes its own \uD8xx-\uDFxx escape;
// elsewhere those three bytes are three bytes of another encoding and take three \uDCxx escapes.
void AppendJsonString(std::string *out, const char *text);

// Writes values in order; commas and colons are put where they belong. The caller nests the calls properly.
class JsonWriter {
public:
    JsonWriter &BeginObject() { return Open('{'); }
    JsonWriter &EndObject() { return Close('}'); }
    JsonWriter &BeginArray() { return Open('['); }
    JsonWriter &EndArray() { return Close(']'); }
    // The name of the next member of an object.
    JsonWriter &Key(const char *name);
    JsonWriter &String(const char *text);
    JsonWriter &String(const std::string &text) { return String(text.c_str()); }
    JsonWriter &Number(uint64_t value);
    JsonWriter &Bool(bool value);
    JsonWriter &Null();
    // The document so far, ended by a line end once the outermost value is closed.
    const std::string &Text() const { return text_; }

private:
    JsonWriter &Open(char bracket);
    JsonWriter &Close(char bracket);
    void BeforeValue();

    std::string text_;
    std::vector<bool> empty_;  // for each open object or array, whether it holds nothing yet
    bool afterKey_ = false;
};

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_JSON_WRITER_H
