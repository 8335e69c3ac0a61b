/*
 * Maps column role codes to and from their text tokens through a single table. columnRoleName
 * searches it for a code, and parseColumnRoles combines the codes of the tokens in a
 * comma-separated list.
 */
#include "import/ImportColumn.h"

#include "zarn/text.h"

namespace import {

namespace {

struct RoleName {
    const char16_t* token;
    uint8_t role;
};

const RoleName roleNames[] = {
    {u"pcd", RolePostcode},     {u"x", RoleX},           {u"country", RoleCountry},
    {u"y", RoleY},              {u"settlement", RoleSettlement}, {u"street", RoleStreet},
    {u"number", RoleNumber},    {u"icon", RoleIcon},     {u"filename", RoleFilename},
};

std::u16string_view trimmed(std::u16string_view text)
{
    // Only spaces and tabs are trimmed; a token made only of blanks becomes empty and matches no
    // role.
    size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string_view::npos)
        return {};
    size_t last = text.find_last_not_of(u" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::u16string columnRoleName(uint8_t role)
{
    // A linear search returns the first entry with that code; 0 has no entry, so it yields "".
    for (const RoleName& entry : roleNames)
        if (entry.role == role)
            return entry.token;
    return {};
}

uint8_t parseColumnRoles(std::u16string_view text)
{
    uint8_t roles = 0;
    // Example: " street " is trimmed to "street", which gives 6; an unknown token such as "zip"
    // adds nothing, so a list of only unknown tokens gives 0.
    for (const std::u16string& token : zarn::split(text, u",", false)) {
        std::u16string_view name = trimmed(token);
        for (const RoleName& entry : roleNames)
            if (name == entry.token)
                roles |= entry.role;
    }
    return roles;
}

}  // namespace import
