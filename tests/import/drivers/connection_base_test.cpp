// The parts of the source interface that every connection shares: the
// coordinate column list built from the configuration's roles, the base
// properties of a connection, and the adapter's input values.
#include <gtest/gtest.h>

#include "import/CoordinateColumns.h"
#include "import/ImportConvertor.h"
#include "import/ImportDataConnection.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"

namespace {

import::ImportColumn column(const char16_t* name, uint8_t role, uint8_t otherFlags = 0) {
    import::ImportColumn c;
    // Builds a column whose name doubles as its display name. The flags are the role ORed with any
    // other bits.
    c.name = name;
    c.displayName = name;
    c.flags = uint8_t(role | otherFlags);
    return c;
}

// A connection with nothing of its own, to reach the base behaviour.
class BareConnection : public import::ImportDataConnection {
public:
    // The identifier and caption passed to the base come back unchanged from identifier() and
    // caption().
    BareConnection() : import::ImportDataConnection("BARE", u"Bare") {}
    std::u16string sourceTitle(const std::u16string&) const override { return {}; }
    bool open(const std::u16string&) override { return true; }
    bool isOpen() const override { return true; }
    std::string lastError() const override { return {}; }
    std::vector<std::u16string> columnNames() const override { return {}; }
    int32_t count() const override { return 0; }
    std::set<std::u16string> distinctValues(const std::u16string&, int32_t, int32_t) override { return {}; }
    int32_t coordinateMode() const override { return 0; }
    void setCoordinateColumns(const std::string&, const std::vector<std::u16string>&) override {}
    int32_t supportedMeanings() const override { return 0; }
    int32_t styleMode() const override { return 0; }
    // Copies the list into the base and sets the style column to a fixed 4, so the test can see
    // close() put it back to -1.
    void setStyles(const styles::StyleList& list, const std::u16string&) override {
        styles().assign(list);
        styleCol = 4;
    }
    void buildDistinctStyles(styles::StyleList&, const std::u16string&, int32_t, int32_t, bool&) override {}
    bool next() override { return false; }
    std::vector<std::u16string> values() const override { return {}; }
};

class Adapter : public import::ImportConvertor {
public:
    // Only sets the mode to coordinates, so the test can watch setRecipe and reset return it to
    // not prepared.
    bool convert(magma::TmPoint<int32_t>&) override {
        modeValue = import::ConvertorCoordinates;
        return false;
    }
};

}  // namespace

// x and y give lon then lat whatever the column order, and a postcode is used alone. An address is
// listed as country, settlement, street, number. y without x gives nothing, a later column
// replaces an earlier one with the same role, and x overrides a postcode. Street and number after
// a lone x are dropped.
TEST(CoordinateColumns, BuiltFromTheRoles) {
    using namespace import;
    using Names = std::vector<std::u16string>;
    struct Case {
        const char* what;
        std::vector<ImportColumn> columns;
        Names names;
    } cases[] = {
        {"coordinates", {column(u"name", RoleNone, 0x20), column(u"lon", RoleX), column(u"lat", RoleY)},
         {u"lon", u"lat"}},
        {"y before x", {column(u"lat", RoleY), column(u"lon", RoleX)}, {u"lon", u"lat"}},
        {"postcode", {column(u"pc", RolePostcode), column(u"icon", RoleIcon)}, {u"pc"}},
        {"address",
         {column(u"no", RoleNumber), column(u"street", RoleStreet), column(u"town", RoleSettlement),
          column(u"land", RoleCountry)},
         {u"land", u"town", u"street", u"no"}},
        {"only y", {column(u"lat", RoleY)}, {}},
        {"no roles", {column(u"a", RoleNone), column(u"b", RoleFilename)}, {}},
        {"a later column replaces an earlier one",
         {column(u"x1", RoleX), column(u"y", RoleY), column(u"x2", RoleX)}, {u"x2", u"y"}},
        {"postcode then x: x wins", {column(u"pc", RolePostcode), column(u"x", RoleX)}, {u"x"}},
        {"the list stops at the first gap",
         {column(u"x", RoleX), column(u"street", RoleStreet), column(u"no", RoleNumber)}, {u"x"}},
        {"nothing", {}, {}},
    };
    // Each case's label is streamed into the failure message.
    for (const Case& c : cases) EXPECT_EQ(coordinateColumnNames(c.columns), c.names) << c.what;
}

TEST(ConnectionBase, PropertiesAndClose) {
    BareConnection connection;
    EXPECT_EQ(connection.identifier(), "BARE");
    EXPECT_EQ(connection.caption(), u"Bare");
    // A new connection has no style or mark column (-1) and its default style has no meaning.
    EXPECT_EQ(connection.styleColumn(), -1);
    EXPECT_EQ(connection.markColumn(), -1);
    EXPECT_EQ(connection.defaultStyle().meaning(), styles::MeaningNone);

    // Kind 32 appends a text column in call order and kind 9 sets the mark column, the later call
    // winning (7). Column -1 with kind 32 clears the text columns.
    connection.setProperty(3, 32);
    connection.setProperty(1, 32);
    connection.setProperty(5, 9);
    connection.setProperty(7, 9);
    connection.setProperty(8, 4);  // other kinds are ignored
    EXPECT_EQ(connection.textColumns(), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(connection.markColumn(), 7);
    connection.setProperty(-1, 32);
    EXPECT_TRUE(connection.textColumns().empty());
    // A text column is set again so that close() has something to clear.
    connection.setProperty(2, 32);

    styles::StyleList list;
    list.addStyle(styles::MeaningIcon, u"");
    list.addStyle(styles::MeaningIcon, u"pub");
    connection.setStyles(list, u"kind");
    EXPECT_EQ(connection.styleList().count(), 2u);
    // The default style follows the first style of the copied list.
    EXPECT_EQ(connection.defaultStyle().meaning(), styles::MeaningIcon);

    // close() clears the text columns, resets the style and mark columns to -1, leaves one style
    // in the list and empties the record.
    connection.close();
    EXPECT_TRUE(connection.textColumns().empty());
    EXPECT_EQ(connection.styleColumn(), -1);
    EXPECT_EQ(connection.markColumn(), -1);
    EXPECT_EQ(connection.styleList().count(), 1u);
    EXPECT_EQ(connection.record().count(), 0);
}

TEST(ImportConvertor, SetRecipeGivesEmptyValuesAndAFreshStart) {
    Adapter adapter;
    EXPECT_EQ(adapter.mode(), import::ConvertorNotPrepared);
    // setRecipe stores the recipe text and sizes the input values to the given count, each one
    // empty.
    adapter.setRecipe("[Null()]", 2);
    EXPECT_EQ(adapter.recipe(), "[Null()]");
    ASSERT_EQ(adapter.valueCount(), 2u);
    adapter.values()[0] = u"12";
    magma::TmPoint<int32_t> p{};
    adapter.convert(p);
    EXPECT_EQ(adapter.mode(), import::ConvertorCoordinates);
    // A new recipe replaces the earlier "12" with a single empty value and puts the mode back to
    // not prepared.
    adapter.setRecipe("[Format( 3 )]", 1);
    EXPECT_EQ(adapter.mode(), import::ConvertorNotPrepared);
    EXPECT_EQ(adapter.values(), (std::vector<std::u16string>{u""}));
    adapter.convert(p);
    // reset() also returns the mode to not prepared after a convert.
    adapter.reset();
    EXPECT_EQ(adapter.mode(), import::ConvertorNotPrepared);
}
