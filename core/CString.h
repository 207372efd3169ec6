// A text string with the small set of operations the library uses.
#pragma once

#include <string>

#include "core/PLExport.h"

class PALLAS_API CString {
public:
    CString() = default;
    CString(const char* text) : text_(text != nullptr ? text : "") {}
    CString(const char* text, int length);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char c);

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }

    // Index of the first `c`, or -1.
    int Find(char c) const;
    // Index of the first occurrence of `text` at or after `start`, or -1.
    int Find(const char* text, int start = 0) const;
    // Index of the last `c`, or -1.
    int ReverseFind(char c) const;

    // The leftmost / rightmost `count` characters (all of them when the
    // string is shorter, none for a negative count).
    CString Left(int count) const;
    CString Right(int count) const;
    // `count` characters from `first` (to the end when count is negative).
    CString Mid(int first, int count = -1) const;

    void MakeLower();
    void MakeUpper();

    char GetAt(int index) const { return text_[static_cast<size_t>(index)]; }
    char operator[](int index) const { return GetAt(index); }

    const char* GetString() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }

    int Compare(const char* text) const;
    // Case-insensitive comparison after mapping A-Z to a-z.
    int CompareNoCase(const char* text) const;

    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator==(const CString& other) const { return text_ == other.text_; }
    bool operator!=(const CString& other) const { return text_ != other.text_; }
    bool operator<(const CString& other) const { return text_ < other.text_; }

    friend PALLAS_API CString operator+(const CString& a, const CString& b);
    friend PALLAS_API CString operator+(const CString& a, const char* b);
    friend PALLAS_API CString operator+(const char* a, const CString& b);

private:
    std::string text_;
};
