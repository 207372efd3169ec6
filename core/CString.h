/// \file
/// A text string with the small set of operations the library uses.
#pragma once

#include <string>

#include "core/PLExport.h"

/// A text string with the small set of operations the library uses. It owns
/// its characters; positions are 0-based byte indices.
class PALLAS_API CString {
public:
    /// The empty string.
    CString() = default;
    /// \param text copied; null gives the empty string
    CString(const char* text) : text_(text != nullptr ? text : "") {}
    /// \param text the characters, copied
    /// \param length how many of them
    CString(const char* text, int length);
    /// A copy of the characters.
    CString(const CString&) = default;
    /// Takes the characters; the other string is left valid.
    CString(CString&&) noexcept = default;

    /// \return this string
    CString& operator=(const CString&) = default;
    /// \return this string
    CString& operator=(CString&&) noexcept = default;
    /// \param text copied; null gives the empty string
    /// \return this string
    CString& operator=(const char* text);

    /// \param other appended
    /// \return this string
    CString& operator+=(const CString& other);
    /// \param text appended; null appends nothing
    /// \return this string
    CString& operator+=(const char* text);
    /// \param c appended
    /// \return this string
    CString& operator+=(char c);

    /// \return the length in bytes
    int GetLength() const { return static_cast<int>(text_.size()); }
    /// \return true for the empty string
    bool IsEmpty() const { return text_.empty(); }
    /// Makes the string empty.
    void Empty() { text_.clear(); }

    /// \param c the character looked for
    /// \return the index of the first `c`, or -1
    int Find(char c) const;
    /// \param text the text looked for
    /// \param start where the search begins
    /// \return the index of the first occurrence at or after `start`, or -1
    int Find(const char* text, int start = 0) const;
    /// \param c the character looked for
    /// \return the index of the last `c`, or -1
    int ReverseFind(char c) const;

    /// \param count characters wanted
    /// \return the leftmost `count` characters (all of them when the string
    ///         is shorter, none for a negative count)
    CString Left(int count) const;
    /// \param count characters wanted
    /// \return the rightmost `count` characters, as Left
    CString Right(int count) const;
    /// \param first the first character's index
    /// \param count characters wanted, to the end when negative
    /// \return `count` characters from `first`
    CString Mid(int first, int count = -1) const;

    /// Maps A-Z to a-z; other bytes stay.
    void MakeLower();
    /// Maps a-z to A-Z; other bytes stay.
    void MakeUpper();

    /// \param index a character's index, inside the string
    /// \return that character
    char GetAt(int index) const { return text_[static_cast<size_t>(index)]; }
    /// \param index a character's index, inside the string
    /// \return that character
    char operator[](int index) const { return GetAt(index); }

    /// \return the characters, NUL-terminated; valid until the string changes
    const char* GetString() const { return text_.c_str(); }
    /// \return the characters, as GetString
    operator const char*() const { return text_.c_str(); }

    /// \param text compared with; not null
    /// \return <0, 0 or >0 as strcmp
    int Compare(const char* text) const;
    /// \param text compared with; not null
    /// \return <0, 0 or >0, comparing bytes after mapping A-Z to a-z
    int CompareNoCase(const char* text) const;

    /// \param text compared with
    /// \return true when equal
    bool operator==(const char* text) const { return Compare(text) == 0; }
    /// \param text compared with
    /// \return true when different
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    /// \param other compared with
    /// \return true when equal
    bool operator==(const CString& other) const { return text_ == other.text_; }
    /// \param other compared with
    /// \return true when different
    bool operator!=(const CString& other) const { return text_ != other.text_; }
    /// \param other compared with
    /// \return true when this string sorts first, byte by byte
    bool operator<(const CString& other) const { return text_ < other.text_; }

    /// \param a first part
    /// \param b second part
    /// \return the two joined
    friend PALLAS_API CString operator+(const CString& a, const CString& b);
    /// \param a first part
    /// \param b second part
    /// \return the two joined
    friend PALLAS_API CString operator+(const CString& a, const char* b);
    /// \param a first part
    /// \param b second part
    /// \return the two joined
    friend PALLAS_API CString operator+(const char* a, const CString& b);

private:
    std::string text_;
};
