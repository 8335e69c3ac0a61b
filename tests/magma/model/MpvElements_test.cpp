// MpvElements: identity, sorting, sharing of link texts, pools, bounds and
// anchors.
#include <gtest/gtest.h>

#include <climits>

#include "magma/model/MpvElements.h"

using namespace magma;
using Elements = MpvElements<int32_t, MpvEntitiesLesser>;
using Object = MpvObject<int32_t>;
using Point = TmPoint<int32_t>;

namespace {

// Copies the object and overwrites its four identity fields. The find calls below list them in the
// same order: sheet, plot, meat, category. Category defaults to 255, the value those calls use.
Object withIdentity(Object o, uint16_t sheet, uint16_t plot, uint16_t meat, uint16_t category = 255)
{
    o.base.sheet = sheet;
    o.base.plot = plot;
    o.base.meat = meat;
    o.base.category = category;
    return o;
}

// The position comes from the identity: iconAt(1, 2) lies at (10, 20) on sheet 3 with plot 1 and
// meat 2. That is the identity the first test gives its line.
Object iconAt(uint16_t plot, uint16_t meat, std::u16string label = u"x")
{
    return withIdentity(Object::icon({plot * 10, meat * 10}, std::move(label)), 3, plot, meat);
}

}  // namespace

// When add is asked to keep the order, an object with an identity already present is not stored.
// add returns the index of the present object, and neither the element block nor the vertex and
// label pools grow.
TEST(MpvElements, SortedCollectionKeepsOneObjectPerIdentity)
{
    Elements e;
    // An empty collection counts as sorted, so the sorted adds below start from a sorted state.
    EXPECT_TRUE(e.isSorted());
    e.add(iconAt(1, 1), true);
    e.add(withIdentity(Object::shape(KindLine, {{0, 0}, {5, 5}}), 3, 1, 2), true);
    ASSERT_TRUE(e.isSorted());
    // The sizes are taken before the duplicate add, to show that the add changes none of them.
    const int32_t size = e.byteSize();
    const int32_t vertices = e.vertexPool().count();
    const int32_t labels = e.labelChars().count();

    Object again = iconAt(1, 2, u"another label");  // identity of the line
    // The flag is false here, but the collection is still sorted from the adds above. The test
    // expects the duplicate to be refused all the same.
    int32_t at = e.add(again, false);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(e[at].kind, KindLine);  // the present object
    EXPECT_EQ(e.count(), 2);
    EXPECT_EQ(e.byteSize(), size);
    EXPECT_EQ(e.vertexPool().count(), vertices);
    EXPECT_EQ(e.labelChars().count(), labels);
    EXPECT_TRUE(e.isSorted());
}

TEST(MpvElements, UnsortedCollectionStoresDuplicatesAndSortsStably)
{
    Elements e;
    e.add(iconAt(2, 0, u"first"));
    // A plain add marks the collection unsorted, even when it holds one object.
    EXPECT_FALSE(e.isSorted());
    e.add(iconAt(1, 5, u"b"));
    e.add(iconAt(2, 0, u"second"));  // same identity, unsorted: stored
    e.add(withIdentity(Object::icon({0, 0}, u"c"), 1, 1, 5));  // same plot and meat, lower sheet
    EXPECT_EQ(e.count(), 4);

    e.sort();
    ASSERT_TRUE(e.isSorted());
    std::vector<std::u16string> order;
    for (int32_t i = 0; i < e.count(); ++i)
        order.emplace_back(e.view(i).text);
    // The order is by plot, then meat, then sheet. c and b share plot 1 and meat 5, and c's sheet
    // 1 comes first. "first" and "second" have equal identities and keep the order they were added
    // in, so the sort is stable.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"c", u"b", u"first", u"second"}));

    // find returns the lowest index among equal identities. Every field counts, so a category of
    // 254 instead of 255 finds nothing.
    EXPECT_EQ(e.find({3, 2, 0, 255}), 2);  // the first of the equal ones
    EXPECT_EQ(e.find({3, 2, 0, 254}), -1);
    EXPECT_EQ(e.find({3, 9, 9, 255}), -1);
}

TEST(MpvElements, FindSortsFirstAndAddCanSortAtOnce)
{
    Elements e;
    // Meats 10 down to 1 are added at plot 0. After sorting, meats 1 to 6 fill indices 0 to 5, so
    // meat 7 is at index 6.
    for (uint16_t m = 10; m > 0; --m)
        e.add(iconAt(0, m));
    EXPECT_FALSE(e.isSorted());
    EXPECT_EQ(e.find({3, 0, 7, 255}), 6);
    // find sorted the collection before it searched.
    EXPECT_TRUE(e.isSorted());

    Elements s;
    s.add(iconAt(0, 5), true);
    s.add(iconAt(0, 9), true);
    // With the flag, add returns the index after sorting: meats 5, 7, 9 put the new 7 at index 1.
    EXPECT_EQ(s.add(iconAt(0, 7), true), 1);  // its position after sorting
    EXPECT_EQ(s[1].meat, 7);
}

// First and second link texts go into separate pools. Equal strings there are stored once and
// share an offset, and the empty string maps to offset 0. Icon labels get a fresh copy each time.
TEST(MpvElements, LinkTextsAreSharedIconLabelsAreNot)
{
    Elements e;
    e.add(withIdentity(Object::linkObject({{0, 0}, {1, 1}}, u"Main Street", u"12"), 3, 0, 0));
    e.add(withIdentity(Object::linkObject({{1, 1}, {2, 2}}, u"Main Street", u"14"), 3, 0, 1));
    e.add(withIdentity(Object::linkObject({{2, 2}, {3, 3}}, u"", u"12"), 3, 0, 2));
    EXPECT_EQ(e[0].link.first, e[1].link.first);
    EXPECT_EQ(e[0].link.second, e[2].link.second);
    EXPECT_EQ(e[2].link.first, 0);  // the empty text is the leading NUL
    // Leading NUL + "Main Street" + NUL.
    EXPECT_EQ(e.firstChars().count(), 1 + 11 + 1);
    // The pool holds the leading NUL plus "12" and "14", each with its NUL. The third link's "12"
    // reuses the first one.
    EXPECT_EQ(e.secondChars().count(), 1 + 3 + 3);

    e.add(iconAt(1, 0, u"same"));
    e.add(iconAt(1, 1, u"same"));
    EXPECT_NE(e[3].icon.label, e[4].icon.label);
    // The pool holds the leading NUL plus two separate copies of "same" with its NUL, so 1 + 5 +
    // 5.
    EXPECT_EQ(e.labelChars().count(), 1 + 5 + 5);
    EXPECT_EQ(e.view(4).text, u"same");
    EXPECT_EQ(e.view(1).text, u"Main Street");
    EXPECT_EQ(e.view(1).second, u"14");
}

TEST(MpvElements, ObjectsComeBackWithAllTheirParts)
{
    HousePointBase houses;
    houses.points.push_back({{100, -100}, {u"1", u"1a"}});
    Object text = withIdentity(Object::textObject({7, 8}, u"Ölweg"), 3, 4, 5);
    text.setHouse(houses);
    Object link = withIdentity(Object::linkObject({{0, 0}, {10, 0}, {10, 10}}, u"A", u"B"), 3, 4, 6);
    HouseQuadBase quad;
    quad.values[HouseQuadBase::BeginRight] = u"1";
    quad.values[HouseQuadBase::EndLeft] = u"99";
    link.setHouse(quad);
    Object mark = withIdentity(Object::markObject({1, 2}, MarkPngFile, {0x89, 0x50, 0x4E, 0x47}), 3, 4, 7);
    Object area = withIdentity(Object::shape(KindArea, {{0, 0}, {4, 0}, {4, 4}, {0, 0}}), 3, 4, 8);

    Elements e;
    for (const Object* o : {&text, &link, &mark, &area})
        e.add(*o);
    // The collection was never sorted, so index i still holds the i-th object added. That is what
    // lets original[i] pair with it.
    for (int32_t i = 0; i < e.count(); ++i) {
        Object back = e.object(i);
        const Object* original[] = {&text, &link, &mark, &area};
        EXPECT_TRUE(back.base.sameIdentity(original[i]->base)) << i;
        EXPECT_EQ(back.base.kind, original[i]->base.kind);
        EXPECT_EQ(back.points, original[i]->points) << i;
        EXPECT_EQ(back.text, original[i]->text) << i;
        EXPECT_EQ(back.second, original[i]->second) << i;
        EXPECT_EQ(back.house, original[i]->house) << i;
        EXPECT_EQ(back.picture, original[i]->picture) << i;
    }
    HousePointBase decoded;
    // The view exposes the stored house bytes and their length. Decoding them gives back exactly
    // what setHouse was given.
    MpvView<int32_t> v = e.view(0);
    ASSERT_TRUE(HousePointBase::decode(v.house, size_t(v.houseSize), decoded));
    EXPECT_EQ(decoded, houses);

    // A kind outside the table stores nothing.
    Object odd;
    odd.base.kind = 3;
    EXPECT_EQ(e.add(odd), -1);
    EXPECT_EQ(e.count(), 4);
}

TEST(MpvElements, ClearCopyAndByteSize)
{
    Elements e;
    // All 300 links carry "street" with distinct meats, so the first text pool holds the word
    // once.
    for (uint16_t m = 0; m < 300; ++m)
        e.add(withIdentity(Object::linkObject({{m, m}, {m + 1, m}}, u"street"), 3, 0, m));
    int32_t size = e.byteSize();
    EXPECT_GT(size, 0);

    // The copy is deep: it matches size and sorted state, and the clears of e below leave it
    // unchanged.
    Elements copy = e;
    EXPECT_EQ(copy.count(), 300);
    EXPECT_EQ(copy.byteSize(), size);
    EXPECT_EQ(copy.isSorted(), e.isSorted());
    EXPECT_EQ(copy.view(299).text, u"street");

    // clear(false) drops the objects but keeps the allocated blocks, so byteSize stays the same.
    // clear(true) releases them.
    e.clear(false);
    EXPECT_EQ(e.count(), 0);
    EXPECT_EQ(e.byteSize(), size);  // blocks kept
    e.clear(true);
    EXPECT_LT(e.byteSize(), size);
    EXPECT_EQ(copy.count(), 300);  // the copy is untouched
    // Sharing still works after a clear.
    e.add(withIdentity(Object::linkObject({{0, 0}, {1, 0}}, u"street"), 3, 0, 0));
    e.add(withIdentity(Object::linkObject({{0, 0}, {1, 0}}, u"street"), 3, 0, 1));
    EXPECT_EQ(e[0].link.first, e[1].link.first);
}

TEST(MpvElements, BoundsAndAnchorByKind)
{
    const Point none = Point::none();
    const TmRect<int32_t> empty = TmRect<int32_t>::empty();
    struct Case {
        const char* name;
        Object object;
        TmRect<int32_t> box;
        Point anchor;
    };
    HousePointBase houses;
    houses.points.push_back({{-50, 500}, {u"2", u""}});
    Object textWithHouses = Object::textObject({10, 20}, u"t");
    textWithHouses.setHouse(houses);
    Object linkWithHouses = Object::linkObject({{0, 0}, {10, 0}, {20, 5}});
    linkWithHouses.setHouse(houses);
    Object noneObject;
    // A line's anchor is its vertex at count / 2: index 2 of 4 gives (20, 8), and index 1 of 3
    // gives (10, 0). The area's anchor is the truncated mean of all four vertices, closing one
    // included: 18 / 4 gives 4 and 9 / 4 gives 2. The two large x values sum past INT_MAX, yet the
    // expected mean is INT_MAX - 2, so the mean must be computed without overflow. House points
    // widen the box but do not move the anchor.
    const Case cases[] = {
        {"icon", Object::icon({-5, 7}), {-5, 7, -5, 7}, {-5, 7}},
        {"mark", Object::markObject({3, 4}, MarkRawPixels, {1}), {3, 4, 3, 4}, {3, 4}},
        {"line", Object::shape(KindLine, {{0, 0}, {10, -3}, {20, 8}, {30, 1}}), {0, -3, 30, 8}, {20, 8}},
        {"area mean", Object::shape(KindArea, {{0, 0}, {9, 0}, {9, 9}, {0, 0}}), {0, 0, 9, 9}, {4, 2}},
        {"area with large values", Object::shape(KindArea, {{INT_MAX - 1, 0}, {INT_MAX - 3, 0}}),
         {INT_MAX - 3, 0, INT_MAX - 1, 0}, {INT_MAX - 2, 0}},
        {"text with house numbers", textWithHouses, {-50, 20, 10, 500}, {10, 20}},
        {"link with house numbers", linkWithHouses, {-50, 0, 20, 500}, {10, 0}},
        {"empty line", Object::shape(KindLine, {}), empty, none},
        {"none", noneObject, empty, none},
    };
    // Each case is checked twice: through the free functions on the object, and through a fresh
    // collection at index 0. The two must agree.
    for (const Case& c : cases) {
        EXPECT_EQ(bounds(c.object), c.box) << c.name;
        EXPECT_EQ(anchor(c.object), c.anchor) << c.name;
        Elements e;
        e.add(c.object);
        EXPECT_EQ(e.bounds(0), c.box) << c.name << " (stored)";
        EXPECT_EQ(e.anchor(0), c.anchor) << c.name << " (stored)";
    }
}
