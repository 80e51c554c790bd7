// cli_json_writer_test.cpp -- the tool's JSON: strings escaped exactly, names that are not UTF-8, commas in nesting
#include <string>

#include <gtest/gtest.h>

#include "json_writer.h"

namespace {

using kelvane::cli::AppendJsonString;
using kelvane::cli::JsonWriter;

std::string Json(const char *text) {
    std::string out;
    AppendJsonString(&out, text);
    return out;
}

TEST(JsonWriter, StringsAreEscapedExactly) {
    struct Case {
        const char *text, *json;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain.txt", "\"plain.txt\""},
        {"C:\\dst\\\"q\"", "\"C:\\\\dst\\\\\\\"q\\\"\""},
        {"tab\there\nline\rend", "\"tab\\there\\nline\\rend\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001F\x7f\""},
        // whole characters of every length stay as they are
        {"M\xc3\xbcller \xd0\x96 \xe6\x97\xa5 \xf0\x9f\x98\x80", "\"M\xc3\xbcller \xd0\x96 \xe6\x97\xa5 \xf0\x9f\x98\x80\""},
        // bytes that start no whole character: one escape each
        {"caf\xe9.txt", "\"caf\\uDCE9.txt\""},
        {"\xff\xfe", "\"\\uDCFF\\uDCFE\""},
        {"\xc3", "\"\\uDCC3\""},          // a sequence cut short by the end
        {"\xc3(", "\"\\uDCC3(\""},        // and by an ASCII byte
        {"\xc0\xaf", "\"\\uDCC0\\uDCAF\""},  // an overlong "/"
        {"\xf4\x90\x80\x80", "\"\\uDCF4\\uDC90\\uDC80\\uDC80\""},  // past U+10FFFF
#if defined(_WIN32)
        // a lone surrogate of a UTF-16 name, in its generalised form, is that surrogate
        {"a\xed\xa0\x80z", "\"a\\uD800z\""},
#else
        // the same bytes in a POSIX name are three bytes of another encoding
        {"a\xed\xa0\x80z", "\"a\\uDCED\\uDCA0\\uDC80z\""},
#endif
    };
    for (const Case &c : cases) EXPECT_EQ(Json(c.text), c.json) << c.text;
}

TEST(JsonWriter, PutsCommasAndColonsBetweenNestedValues) {
    JsonWriter json;
    json.BeginObject().Key("a").Number(18446744073709551615u).Key("b").BeginArray();
    json.EndArray().Key("c").BeginArray().Bool(true).Null().BeginObject().EndObject().String("x").EndArray();
    json.Key("d").BeginObject().Key("e").Bool(false).EndObject().EndObject();
    EXPECT_EQ(json.Text(), "{\"a\":18446744073709551615,\"b\":[],\"c\":[true,null,{},\"x\"],\"d\":{\"e\":false}}\n");
}

}  // namespace
