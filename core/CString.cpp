// Text strings.
#include "core/CString.h"

#include <cstring>

#include "core/PLStringUtil.h"

// Keeps text in one std::string and turns its results into int positions, with -1 for a failed
// search. A null pointer or a length of 0 or less leaves the new string empty; otherwise exactly
// that many bytes are copied.
CString::CString(const char* text, int length)
{
    if (text != nullptr && length > 0)
        text_.assign(text, static_cast<size_t>(length));
}

CString& CString::operator=(const char* text)
{
    text_ = text != nullptr ? text : "";
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    text_ += other.text_;
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text != nullptr)
        text_ += text;
    return *this;
}

CString& CString::operator+=(char c)
{
    text_ += c;
    return *this;
}

int CString::Find(char c) const
{
    const size_t at = text_.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const
{
    // The sign is tested before the cast, which would turn a negative start into a huge one. A
    // start equal to the length is allowed: in "abc", an empty text is found at 3, but a start of
    // 4 gives -1.
    if (text == nullptr || start < 0 || static_cast<size_t>(start) > text_.size())
        return -1;
    const size_t at = text_.find(text, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const
{
    const size_t at = text_.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(text_.substr(0, static_cast<size_t>(count)).c_str());
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    // Keeps the subtraction below from wrapping: for "abc", a count of 5 returns the whole string,
    // while 2 starts at index 1 and gives "bc".
    if (static_cast<size_t>(count) >= text_.size())
        return *this;
    return CString(text_.substr(text_.size() - static_cast<size_t>(count)).c_str());
}

CString CString::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    // Must come before substr, which throws when the start lies past the end.
    if (static_cast<size_t>(first) >= text_.size())
        return CString();
    // substr cuts an oversized count at the end, so Mid(4, 5) of "abcdef" gives "ef".
    const size_t n = count < 0 ? std::string::npos : static_cast<size_t>(count);
    CString result;
    result.text_ = text_.substr(static_cast<size_t>(first), n);
    return result;
}

void CString::MakeLower()
{
    for (char& c : text_)
        c = PLAsciiLower(c);
}

void CString::MakeUpper()
{
    for (char& c : text_)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

int CString::Compare(const char* text) const
{
    // Null compares as empty text, and the const char* equality operators inherit this.
    return std::strcmp(text_.c_str(), text != nullptr ? text : "");
}

int CString::CompareNoCase(const char* text) const
{
    return PLStricmp(text_.c_str(), text != nullptr ? text : "");
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    // The converting constructor turns a null left operand into an empty string.
    CString result(a);
    result += b;
    return result;
}
