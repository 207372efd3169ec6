// The JSON reader.
#include "import/JsonValue.h"

#include <cstdlib>
#include <cstring>

namespace pallas {

namespace {

// Turns JSON text into a tree of JsonValue nodes by recursive descent, with the functions of
// Parser sharing one read position, at_, that each moves past what it has read. Parse makes a
// Parser for a single call and runs Document, which reads one value and then insists that only
// blanks are left. Value chooses the reader by the first character and calls itself for members
// and items. Anything refused goes through Fail, which throws, so no half-built tree reaches the
// caller.
const int kMostDepth = 64;

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    JsonValue Document()
    {
        JsonValue value = Value(0);
        Blanks();
        // Without this test `{} x` would give the empty object and silently drop the rest.
        if (at_ != text_.size())
            Fail("text after the value");
        return value;
    }

private:
    // Reports at_ as it stands at the call. An unknown escape letter or a bad hex digit has
    // already been taken by then, so the offset given is one past it.
    [[noreturn]] void Fail(const char* what) const
    {
        throw JsonError(std::string("JSON: ") + what + " at byte " + std::to_string(at_));
    }
    void Blanks()
    {
        // strchr also finds the terminating zero of its list, so a zero byte in the text would
        // count as a blank without the last test.
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr && text_[at_] != '\0')
            ++at_;
    }
    // Skips blanks first, and they stay skipped when the answer is false.
    bool Take(char c)
    {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(char c, const char* what)
    {
        if (!Take(c))
            Fail(what);
    }
    // Moves at_ only on a match. Near the end compare sees a shorter piece, so "tru" simply fails
    // to match; in "truex" the x is left for the caller to refuse.
    bool Word(const char* word)
    {
        const size_t n = std::strlen(word);
        if (text_.compare(at_, n, word) != 0)
            return false;
        at_ += n;
        return true;
    }

    JsonValue Value(int depth)
    {
        // The outermost value has depth 0 and each member or item one more, so depth 64 is read
        // and 65 refused. This bounds the recursion, which uses the call stack.
        if (depth > kMostDepth)
            Fail("nesting too deep");
        Blanks();
        if (at_ >= text_.size())
            Fail("the text ends where a value should be");
        JsonValue v;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            v.kind = JsonValue::kObject;
            // The empty object is settled before the loop, which demands a name at once. After a
            // comma it demands one again, so `{"a":1,}` is refused.
            if (Take('}'))
                return v;
            do {
                Blanks();
                // String skips its first character without looking at it, so the quote has to be
                // checked here.
                if (at_ >= text_.size() || text_[at_] != '"')
                    Fail("a member name should be here");
                std::string name = String();
                Expect(':', "':' should follow a member name");
                // Appended without a search: a repeated name keeps all its values, in file order.
                v.members.emplace_back(std::move(name), Value(depth + 1));
            } while (Take(','));
            Expect('}', "'}' or ',' should be here");
        } else if (c == '[') {
            ++at_;
            v.kind = JsonValue::kArray;
            if (Take(']'))
                return v;
            do
                v.items.push_back(Value(depth + 1));
            while (Take(','));
            Expect(']', "']' or ',' should be here");
        } else if (c == '"') {
            v.kind = JsonValue::kString;
            v.text = String();
        } else if (Word("true")) {
            v.kind = JsonValue::kBool;
            v.boolean = true;
        } else if (Word("false")) {
            v.kind = JsonValue::kBool;
        } else if (Word("null")) {
            v.kind = JsonValue::kNull;
        } else {
            v.kind = JsonValue::kNumber;
            v.number = Number();
        }
        return v;
    }

    // Gathers the run of characters that numbers are made of, then requires strtod to use all of
    // it: "1-2" stops at the minus and is refused. An empty run means the text was no kind of
    // value at all.
    double Number()
    {
        const size_t start = at_;
        while (at_ < text_.size() && std::strchr("+-0123456789.eE", text_[at_]) != nullptr &&
               text_[at_] != '\0')
            ++at_;
        if (at_ == start)
            Fail("not a value");
        const std::string digits = text_.substr(start, at_ - start);
        char* end = nullptr;
        const double value = std::strtod(digits.c_str(), &end);
        if (end != digits.c_str() + digits.size())
            Fail("a malformed number");
        return value;
    }

    // The lead byte tells the length and each further byte carries six bits: 0xE9 becomes C3 A9.
    void PutUtf8(std::string& out, unsigned long code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    unsigned long Hex4()
    {
        if (at_ + 4 > text_.size())
            Fail("a \\u escape is cut short");
        unsigned long code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned long>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned long>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned long>(h - 'A' + 10);
            else
                Fail("a \\u escape needs four hex digits");
        }
        return code;
    }

    std::string String()
    {
        ++at_;  // the opening quote
        std::string out;
        while (true) {
            if (at_ >= text_.size())
                Fail("a string does not end");
            const char c = text_[at_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                Fail("a string does not end");
            const char e = text_[at_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned long code = Hex4();
                if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
                    at_ += 2;
                    const unsigned long low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("a \\u surrogate pair is broken");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, code);
                break;
            }
            default:
                Fail("an unknown escape");
            }
        }
    }

    // Not a copy: the string must outlive the parser, which it does in Parse, where the parser is
    // a temporary.
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

JsonValue JsonValue::Parse(const std::string& text)
{
    return Parser(text).Document();
}

// A linear search that stops at the first match. The pointer leads into `members`, so changing
// that vector may invalidate it.
const JsonValue* JsonValue::Find(const char* name) const
{
    for (const auto& member : members)
        if (member.first == name)
            return &member.second;
    return nullptr;
}

}  // namespace pallas
