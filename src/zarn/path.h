#pragma once
// Path pieces. Both '/' and '\' are separators when a path is read; where the
// system writes a separator it writes '/'.
#include <string>
#include <string_view>

namespace zarn {

inline constexpr char16_t pathSeparator = u'/';

inline bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The part after the last separator; with withoutExtension cut at its last ".".
std::u16string fileName(std::u16string_view path, bool withoutExtension = false);
std::string fileName(std::string_view path, bool withoutExtension = false);
// The part after the last "." of the whole path, "" when there is none.
std::u16string extension(std::u16string_view path);
std::string extension(std::string_view path);
// Up to and including the last separator; "./" when there is none.
std::u16string folderOf(std::u16string_view path);
std::string folderOf(std::string_view path);
// Every separator becomes this platform's separator '/'.
std::u16string toBackslashes(std::u16string_view path);
std::string toBackslashes(std::string_view path);
// Removes trailing blanks; then appends a separator ('/') unless there is one
// (withSeparator), or removes one trailing separator (without).
std::u16string normalizeFolder(std::u16string_view path, bool withSeparator);
std::string normalizeFolder(std::string_view path, bool withSeparator);

}  // namespace zarn
