/*
 * Splits and tidies path texts for narrow and wide strings alike. Each public function forwards to
 * one template, and the functions that look for a separator share lastSeparator, which treats '/'
 * and '\' the same.
 */
#include "zarn/path.h"

namespace zarn {

namespace {

template <typename C>
size_t lastSeparator(std::basic_string_view<C> path)
{
    // Scans from the end and returns npos when the path has no separator.
    for (size_t i = path.size(); i > 0; --i)
        if (path[i - 1] == C('/') || path[i - 1] == C('\\'))
            return i - 1;
    return std::basic_string_view<C>::npos;
}

template <typename C>
std::basic_string<C> fileNameT(std::basic_string_view<C> path, bool withoutExtension)
{
    size_t sep = lastSeparator(path);
    std::basic_string_view<C> name = sep == path.npos ? path : path.substr(sep + 1);
    if (withoutExtension) {
        // Only the last dot is cut: "a/b.tar.gz" gives "b.tar"; a name without a dot is kept
        // whole.
        size_t dot = name.rfind(C('.'));
        if (dot != name.npos)
            name = name.substr(0, dot);
    }
    return std::basic_string<C>(name);
}

template <typename C>
std::basic_string<C> extensionT(std::basic_string_view<C> path)
{
    // Searches the whole path rather than the file name alone: "a/b.txt" gives "txt", and a path
    // without a dot gives "".
    size_t dot = path.rfind(C('.'));
    return dot == path.npos ? std::basic_string<C>() : std::basic_string<C>(path.substr(dot + 1));
}

template <typename C>
std::basic_string<C> folderOfT(std::basic_string_view<C> path)
{
    size_t sep = lastSeparator(path);
    // A bare file name is taken to be in the current folder, so "y.txt" gives "./"; "x\y.txt"
    // gives "x\", with the separator kept as found.
    if (sep == path.npos)
        return {C('.'), C('/')};
    return std::basic_string<C>(path.substr(0, sep + 1));
}

template <typename C>
std::basic_string<C> toBackslashesT(std::basic_string_view<C> path)
{
    // Every backslash becomes '/', e.g. "a\b" gives "a/b"; other characters are copied unchanged.
    std::basic_string<C> out(path);
    for (auto& c : out)
        if (c == C('\\'))
            c = C('/');
    return out;
}

template <typename C>
std::basic_string<C> normalizeFolderT(std::basic_string_view<C> path, bool withSeparator)
{
    std::basic_string<C> out(path);
    // Trailing blanks go first so the separator test sees the real last character: "dir/ " becomes
    // "dir/".
    while (!out.empty() && out.back() == C(' '))
        out.pop_back();
    bool endsWithSeparator = !out.empty() && (out.back() == C('/') || out.back() == C('\\'));
    if (withSeparator) {
        if (!endsWithSeparator)
            out += C('/');
    } else if (endsWithSeparator) {
        // Only one separator is removed: "a//" becomes "a/".
        out.pop_back();
    }
    return out;
}

}  // namespace

std::u16string fileName(std::u16string_view path, bool withoutExtension)
{
    return fileNameT(path, withoutExtension);
}
std::string fileName(std::string_view path, bool withoutExtension)
{
    return fileNameT(path, withoutExtension);
}
std::u16string extension(std::u16string_view path) { return extensionT(path); }
std::string extension(std::string_view path) { return extensionT(path); }
std::u16string folderOf(std::u16string_view path) { return folderOfT(path); }
std::string folderOf(std::string_view path) { return folderOfT(path); }
std::u16string toBackslashes(std::u16string_view path) { return toBackslashesT(path); }
std::string toBackslashes(std::string_view path) { return toBackslashesT(path); }
std::u16string normalizeFolder(std::u16string_view path, bool withSeparator)
{
    return normalizeFolderT(path, withSeparator);
}
std::string normalizeFolder(std::string_view path, bool withSeparator)
{
    return normalizeFolderT(path, withSeparator);
}

}  // namespace zarn
