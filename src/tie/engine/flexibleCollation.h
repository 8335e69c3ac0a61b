#pragma once
// The collated form of texts as the flexible index stores and searches them:
// one or two narrow characters per text character, a zero character where a
// character separates words.
#include <string>

namespace tie {
class base;
}

namespace tie_engine {

// The collated form of a wide text.
std::string collateWide(const tie::base* owner, const std::u16string& text);
// The collated form of a narrow text of a column with this codec spec.
std::string collateNarrow(const tie::base* owner, const std::string& text, const std::string& codecSpec);

}  // namespace tie_engine
