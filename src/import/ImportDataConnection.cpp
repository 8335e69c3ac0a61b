/*
 * Holds the state every connection shares: identifier, caption, style list, text columns, and the
 * style and mark columns, cleared by close() and set by setProperty().
 */
#include "import/ImportDataConnection.h"

#include "styles/StyleList.h"

namespace import {

ImportDataConnection::ImportDataConnection(std::string identifier, std::u16string caption)
    : id(std::move(identifier)),
      captionText(std::move(caption)),
      styleListPtr(std::make_unique<styles::StyleList>()) {}

ImportDataConnection::~ImportDataConnection() = default;

std::u16string ImportDataConnection::caption() const { return captionText; }

void ImportDataConnection::close() {
    styleListPtr->clear();
    texts.clear();
    // -1 stands for no column, matching the members' initial values.
    styleCol = -1;
    markCol = -1;
}

void ImportDataConnection::setProperty(int32_t value, int32_t kind) {
    if (kind == PropertyMarkColumn) {
        markCol = value;
    } else if (kind == PropertyTextColumn) {
        // Duplicates are kept: a column appended twice is listed twice.
        if (value == -1)
            texts.clear();
        else
            texts.push_back(value);
    }
}

const styles::ImportStyle& ImportDataConnection::defaultStyle() const {
    return *styleListPtr->defaultStyle();
}

}  // namespace import
