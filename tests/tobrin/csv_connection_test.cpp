// The CSV connection end to end: positions from coordinate columns through
// the recipes users write, rows without a position, labels, styles, marks,
// distinct values and distinct styles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "import/SheetRegistry.h"
#include "import/SourceWarnings.h"
#include "magma/model/HouseNumbers.h"
#include "pictures/DefaultIcon.h"
#include "pictures/PicturePngWriter.h"
#include "styles/ImportStyle.h"
#include "styles/StyleList.h"
#include "tobrin/RawConnection.h"
#include "tobrin/TobrinConvertor.h"
#include "tobrin/TobrinCore.h"
#include "tobrin_fixtures.h"

using tobrin_fixtures::TempFolder;
using Point = magma::TmPoint<int32_t>;

namespace {

// A CSV connection of a core without an IDC file.
struct Csv {
    // Declared before the connection, so the core exists when the constructor asks it for one and
    // is still alive when the destructor hands it back.
    tobrin::TobrinCore core{u""};
    tobrin::RawConnection* connection = nullptr;

    Csv() {
        connection = dynamic_cast<tobrin::RawConnection*>(core.createConnection("ZARNCSV_DRIVER"));
    }
    ~Csv() { core.releaseConnection(connection); }

    bool open(const TempFolder& dir, const std::string& text) {
        // Every call writes source.csv in the given folder, replacing the earlier text, and opens
        // it anew.
        return connection->open(dir.write("source.csv", text));
    }
    // Rows become icons (the list's default style is of no kind).
    void useIcons() {
        styles::StyleList list;
        list.addStyle(styles::MeaningIcon, u"");
        // An empty style column name means no column picks the style, so every row takes the one
        // style in the list.
        connection->setStyles(list, u"");
    }
};

// The icon position of every row, or nothing for a row without an element.
// next() is true for every row and false once they are all read.
std::vector<std::optional<Point>> positions(Csv& csv) {
    std::vector<std::optional<Point>> out;
    // next() moves to the following row, and the record then holds that row's elements.
    while (csv.connection->next()) {
        const auto& record = csv.connection->record();
        // One element is taken as the row's icon; any other count is taken as no position.
        out.push_back(record.count() == 1 ? std::optional<Point>(record[0].point()) : std::nullopt);
    }
    return out;
}

void expectNear(const std::optional<Point>& got, Point want, int tolerance) {
    // An ASSERT here only leaves this helper, so the calling test goes on after a missing
    // position.
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->x, want.x, tolerance);
    EXPECT_NEAR(got->y, want.y, tolerance);
}

// Alone it reads easting and northing columns; followed by [OSGrid()] it reads one grid-reference
// column.
const char* londonGrid =
    "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]";

}  // namespace

TEST(CsvConnection, PositionsThroughTheRecipesUsersWrite) {
    // Each case is one data row, and want is in milliseconds of arc: decimal degrees 12.5 and
    // -45.25 give 45000000 and -162900000. The grid reference TQ3003080390 must give the same
    // point as east 530030, north 180390.
    struct Case {
        const char* what;
        std::string csv;
        std::string recipe;
        std::vector<std::u16string> columns;
        Point want;
        int tolerance;
    } cases[] = {
        {"decimal degrees", "name,lon,lat\nA,12.5,-45.25\n", "[Format( 3 )]", {u"lon", u"lat"},
         {45000000, -162900000}, 0},
        {"decimal degrees with decimal commas", "name,lon,lat\nA,\"12,5\",\"-45,25\"\n", "[Format( 3 )]",
         {u"lon", u"lat"}, {45000000, -162900000}, 0},
        {"degrees minutes seconds with hemisphere letters",
         "name;x;y\n", "", {}, {0, 0}, 0},  // replaced below
        {"milliseconds of arc", "name,x,y\nA,51900000,180312000\n", "[Null()]", {u"x", u"y"},
         {51900000, 180312000}, 0},
        {"projected metres, transverse Mercator", "id,east,north\n1,530030,180390\n", londonGrid,
         {u"east", u"north"}, {-454219, 185425122}, 0},
        // UTM zone 32 through GaussKrueger; invproj gives 11.077352893 E, 49.633903627 N.
        {"projected metres, Gauss-Krueger", "id,e,n\n1,650000,5500000\n",
         "[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]", {u"e", u"n"},
         {39878470, 178682053}, 2},
        {"grid references in one column", "id,grid\n1,TQ3003080390\n",
         std::string(londonGrid) + ",[OSGrid()]", {u"grid"}, {-454219, 185425122}, 0},
    };
    // "14 25 0,0 E" is 14 × 3600000 + 25 × 60000 = 51900000, and 50°05'12,0"N is 180000000 +
    // 300000 + 12000 = 180312000, the same numbers as the milliseconds case.
    cases[2].csv = "name,x,y\nA,\"14 25 0,0 E\",\"50°05'12,0\"\"N\"\n";
    cases[2].recipe = "[Format( 1 )]";
    cases[2].columns = {u"x", u"y"};
    cases[2].want = {51900000, 180312000};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        Csv csv;
        ASSERT_TRUE(csv.open(dir, c.csv)) << csv.connection->lastError();
        // After open, a CSV connection reports coordinate mode 1.
        EXPECT_EQ(csv.connection->coordinateMode(), 1);
        csv.connection->setCoordinateColumns(c.recipe, c.columns);
        // Styles are set after the coordinate columns; each row then gives one icon at its
        // position.
        csv.useIcons();
        auto got = positions(csv);
        ASSERT_EQ(got.size(), 1u);
        expectNear(got[0], c.want, c.tolerance);
        // Reading the rows has prepared the core's shared adapter for coordinates.
        EXPECT_EQ(csv.core.convertor().mode(), import::ConvertorCoordinates);
    }
}

TEST(CsvConnection, RowsWithoutAUsablePositionAddNothing) {
    TempFolder dir;
    Csv csv;
    ASSERT_TRUE(csv.open(dir,
                         "name,x,y\n"
                         "good,1000,2000\n"
                         "empty x,,2000\n"
                         "unreadable,east,2000\n"
                         "outside the world,700000000,0\n"
                         "short row,1000\n"
                         "good again,-5,7\n"));
    // Six data rows; the header is not counted.
    EXPECT_EQ(csv.connection->count(), 6);
    csv.connection->setCoordinateColumns("[Null()]", {u"x", u"y"});
    csv.useIcons();
    auto got = positions(csv);
    ASSERT_EQ(got.size(), 6u);
    expectNear(got[0], {1000, 2000}, 0);
    // Rows 2 to 5 give no element: an empty x, a word as x, a position outside the world, and a
    // row without a y field.
    EXPECT_FALSE(got[1]);
    EXPECT_FALSE(got[2]);
    EXPECT_FALSE(got[3]);
    EXPECT_FALSE(got[4]);
    expectNear(got[5], {-5, 7}, 0);

    // Every row left out is counted with its reason and the first such row.
    std::vector<std::string> lines;
    // describe turns each entry into one line.
    for (const auto& w : csv.connection->warnings().entries()) lines.push_back(import::SourceWarnings::describe(w));
    // Rows are numbered from 1 after the header. The short row counts with the empty x as a
    // missing column, so that reason has 2 records and quotes row 2.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Records with a coordinate column missing or empty left out: 2 records, the first is "
                         "record 2: empty x,,2000",
                         "Records with an unreadable coordinate text left out: 1 record, the first is record 3: "
                         "unreadable,east,2000",
                         "Records with a position outside the world range or that failed to convert left out: 1 "
                         "record, the first is record 4: outside the world,700000000,0",
                     }));
    // Opening again starts the counts afresh.
    ASSERT_TRUE(csv.open(dir, "name,x,y\ngood,1,2\n"));
    EXPECT_TRUE(csv.connection->warnings().empty());
}

// What spreadsheets write: ';', TAB or '|' between the fields when the
// header holds no comma, and decimal commas in the coordinates. Each file
// must give the position that the same row gives as a comma-separated file
// with decimal points.
TEST(CsvConnection, SpreadsheetDelimitersAndDecimalCommas) {
    struct Case {
        const char* what;
        std::string csv;
        std::string same;  // the same rows, comma-separated with decimal points
        std::string recipe;
        std::string note;  // the note on the chosen delimiter, empty when it stays ","
    } cases[] = {
        {"semicolons, decimal degrees", "name;lon;lat\nA;12,5;-45,25\n", "name,lon,lat\nA,12.5,-45.25\n",
         "[Format( 3 )]", "';'"},
        {"semicolons, plain degrees in milliseconds", "name;x;y\nA;51900000,4;180312000,6\n",
         "name,x,y\nA,51900000.4,180312000.6\n", "[Null()]", "';'"},
        {"semicolons, projected metres", "id;east;north\n1;500000,5;180390,25\n",
         "id,east,north\n1,500000.5,180390.25\n", londonGrid, "';'"},
        {"tabs, degrees and minutes", "name\tlon\tlat\nA\t14 25,5\t50 05,25\n",
         "name,lon,lat\nA,14 25.5,50 05.25\n", "[Format( 2 )]", "TAB"},
        {"bars", "\"name\"|lon|lat\nA|12,5|-45,25\n", "name,lon,lat\nA,12.5,-45.25\n", "[Format( 3 )]", "'|'"},
        {"a quoted semicolon in a comma header", "\"n;m\",lon,lat\nA,12.5,-45.25\n",
         "n,lon,lat\nA,12.5,-45.25\n", "[Format( 3 )]", ""},
    };
    // Each case first opens the comma file as the reference, then the spreadsheet file, and
    // requires equal x and y.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        Csv reference;
        ASSERT_TRUE(reference.open(dir, c.same));
        // Coordinate columns are picked by position, the second and third names, so both files use
        // the same columns whatever they are called.
        reference.connection->setCoordinateColumns(c.recipe, {reference.connection->columnNames()[1],
                                                              reference.connection->columnNames()[2]});
        reference.useIcons();
        auto want = positions(reference);
        ASSERT_EQ(want.size(), 1u);
        ASSERT_TRUE(want[0]);

        Csv csv;
        ASSERT_TRUE(csv.open(dir, c.csv)) << csv.connection->lastError();
        auto names = csv.connection->columnNames();
        // Three names show the header was split on the chosen delimiter.
        ASSERT_EQ(names.size(), 3u);
        csv.connection->setCoordinateColumns(c.recipe, {names[1], names[2]});
        csv.useIcons();
        auto got = positions(csv);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_TRUE(got[0]);
        EXPECT_EQ(got[0]->x, want[0]->x);
        EXPECT_EQ(got[0]->y, want[0]->y);
        const auto& notes = csv.connection->warnings().entries();
        // A quoted ';' inside a comma header leaves the delimiter at ',' and adds no note.
        if (c.note.empty()) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 1u);
            // One note per file, naming the delimiter as ';', TAB or '|'.
            EXPECT_EQ(import::SourceWarnings::describe(notes[0]),
                      "The header row holds no comma but " + c.note + ": the file is read with " + c.note +
                          " as its delimiter and a decimal comma in coordinates");
        }
    }
}

// A file saved as Windows-1252: the names come out right, the row keeps its
// columns and position, and the fields read so are counted.
TEST(CsvConnection, Windows1252RowsKeepTheirColumnsAndNames) {
    TempFolder dir;
    Csv csv;
    // Bytes such as \xE9 are not valid UTF-8, so these fields are read as Windows-1252: Café,
    // Crème and brûlée.
    ASSERT_TRUE(csv.open(dir,
                         "id,name,kind,city,size,lon,lat\n"
                         "1,Caf\xE9,bar,Paris,2.5,2.35,48.85\n"
                         "2,Cr\xE8me,\"br\xFBl\xE9" "e\",Lyon,1,4.85,45.75\n"
                         "3,Plain,shop,Nice,1,7.26,43.7\n"));
    csv.connection->setCoordinateColumns("[Format( 3 )]", {u"lon", u"lat"});
    csv.connection->setProperty(-1, 32);
    // The columns given 32, name and kind, form the label, joined by a space.
    csv.connection->setProperty(1, 32);
    csv.connection->setProperty(2, 32);
    csv.useIcons();
    std::vector<std::u16string> labels;
    while (csv.connection->next()) {
        const auto& record = csv.connection->record();
        ASSERT_EQ(record.count(), 1);
        labels.emplace_back(record.view(0).text);
    }
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"Café bar", u"Crème brûlée", u"Plain shop"}));
    const auto& w = csv.connection->warnings().entries();
    ASSERT_EQ(w.size(), 1u);
    // Three fields were read that way, and the quoted row is the first of them, shown decoded.
    EXPECT_EQ(import::SourceWarnings::describe(w[0]),
              "Fields not valid UTF-8 read as Windows-1252: 3 fields, the first is record 1: "
              "1,Café,bar,Paris,2.5,2.35,48.85");
}

TEST(CsvConnection, HeaderWithoutTheCoordinateColumns) {
    TempFolder dir;
    Csv csv;
    ASSERT_TRUE(csv.open(dir, "name,lon,lat\nA,1,2\nB,3,4\n"));
    // Names match exactly: the header has neither x nor Lat, only lat, so both columns are -1 and
    // no row gets a position.
    csv.connection->setCoordinateColumns("[Null()]", {u"x", u"Lat"});
    csv.useIcons();
    EXPECT_EQ(csv.connection->coordinateColumns()[0], -1);
    EXPECT_EQ(csv.connection->coordinateColumns()[1], -1);
    for (const auto& p : positions(csv)) EXPECT_FALSE(p);

    // No coordinate columns at all: no positions either.
    Csv none;
    ASSERT_TRUE(none.open(dir, "name,lon,lat\nA,1,2\n"));
    none.connection->setCoordinateColumns("[Null()]", {});
    none.useIcons();
    for (const auto& p : positions(none)) EXPECT_FALSE(p);
}

TEST(CsvConnection, OpeningCountingAndClosing) {
    TempFolder dir;
    Csv csv;
    // The title is the file name from a backslash path without its extension.
    EXPECT_EQ(csv.connection->sourceTitle(u"C:\\data\\pois.csv"), u"File: pois");
    EXPECT_EQ(csv.connection->caption(), u"Comma Separated Values Driver in UTF-8 encoding [CSV]");
    EXPECT_EQ(csv.connection->supportedMeanings(), 33);
    EXPECT_EQ(csv.connection->styleMode(), 1);
    EXPECT_EQ(csv.connection->mainExtension(), u".csv");
    // Before any open the row count is -1. A failed open keeps the connection closed and names the
    // file in its error.
    EXPECT_EQ(csv.connection->count(), -1);

    EXPECT_FALSE(csv.connection->open(dir.file("missing.csv")));
    EXPECT_FALSE(csv.connection->isOpen());
    EXPECT_NE(csv.connection->lastError().find("missing.csv"), std::string::npos);

    ASSERT_TRUE(csv.open(dir, "a,b,c\n1,2,3\n4,5,6\n7,8,9\n"));
    EXPECT_TRUE(csv.connection->isOpen());
    // Three rows after the header.
    EXPECT_EQ(csv.connection->count(), 3);
    EXPECT_EQ(csv.connection->columnNames(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    csv.connection->setCoordinateColumns("[Null()]", {u"b", u"c"});
    EXPECT_TRUE(csv.connection->next());
    // values() gives the current row's texts in column order.
    EXPECT_EQ(csv.connection->values(), (std::vector<std::u16string>{u"1", u"2", u"3"}));
    EXPECT_TRUE(csv.connection->next());
    EXPECT_TRUE(csv.connection->next());
    EXPECT_EQ(csv.connection->values()[0], u"7");
    EXPECT_FALSE(csv.connection->next());

    csv.connection->setProperty(0, 32);
    // close() also drops the text and coordinate columns, and no row can be read until the next
    // open.
    csv.connection->close();
    EXPECT_FALSE(csv.connection->isOpen());
    EXPECT_TRUE(csv.connection->textColumns().empty());
    EXPECT_EQ(csv.connection->coordinateColumns()[0], -1);
    EXPECT_FALSE(csv.connection->next());

    // A header and nothing else: open, no rows.
    ASSERT_TRUE(csv.open(dir, "a,b\n"));
    // A header alone opens with a count of 0.
    EXPECT_EQ(csv.connection->count(), 0);
    EXPECT_FALSE(csv.connection->next());
}

TEST(CsvConnection, IconsCarryTheTextColumnsAsLabel) {
    TempFolder dir;
    Csv csv;
    // Rows with both, one and no label text.
    ASSERT_TRUE(csv.open(dir, "x,y,first,second\n1,2,A,B\n1,2,A,\n1,2,,\n"));
    csv.connection->setCoordinateColumns("[Null()]", {u"x", u"y"});
    styles::StyleList list;
    list.addStyle(styles::MeaningIcon, u"");
    csv.connection->setStyles(list, u"");
    // The two label columns are joined with one space even when empty, which gives "A " and " ".
    csv.connection->setProperty(-1, 32);
    csv.connection->setProperty(2, 32);
    csv.connection->setProperty(3, 32);
    std::vector<std::u16string> labels;
    while (csv.connection->next()) {
        const auto& record = csv.connection->record();
        ASSERT_EQ(record.count(), 1);
        const auto& base = record[0];
        EXPECT_EQ(base.kind, magma::KindIcon);
        // Every icon gets the same sheet and category, and style 0, the list's default.
        EXPECT_EQ(base.sheet, 3);
        EXPECT_EQ(base.category, 255);
        EXPECT_EQ(base.style, 0);
        labels.emplace_back(record.view(0).text);
    }
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"A B", u"A ", u" "}));
}

TEST(CsvConnection, TheStyleColumnPicksTheStyle) {
    TempFolder dir;
    Csv csv;
    ASSERT_TRUE(csv.open(dir, "x,y,kind\n1,1,pub\n2,2,shop\n3,3,bank\n4,4,\n"));
    csv.connection->setCoordinateColumns("[Null()]", {u"x", u"y"});
    styles::StyleList list;
    list.addStyle(styles::MeaningIcon, u"");
    // Style 0 is the unnamed default; pub and shop are styles 1 and 2.
    list.addStyle(styles::MeaningIcon, u"pub");
    list.addStyle(styles::MeaningIcon, u"shop");
    // Styles are picked by the kind column, found at index 2.
    csv.connection->setStyles(list, u"kind");
    EXPECT_EQ(csv.connection->styleColumn(), 2);
    std::vector<int> styleNumbers;
    while (csv.connection->next()) {
        ASSERT_EQ(csv.connection->record().count(), 1);
        styleNumbers.push_back(csv.connection->record()[0].style);
    }
    // bank, which has no style of its name, and the empty value both take style 0.
    EXPECT_EQ(styleNumbers, (std::vector<int>{1, 2, 0, 0}));

    // A style column the source does not have: every row gets the default.
    csv.connection->setStyles(list, u"missing");
    EXPECT_EQ(csv.connection->styleColumn(), -1);
}

TEST(CsvConnection, MarksCarryTheirPngFile) {
    TempFolder dir;
    // Two copies of a real PNG with upper and mixed case extensions, a text file named .png, and
    // rows naming a missing file and a .gif.
    std::vector<uint8_t> png = pictures::PicturePngWriter::encode(pictures::defaultIcon());
    dir.write("pin.png", std::string(png.begin(), png.end()));
    dir.write("PIN2.PNG", std::string(png.begin(), png.end()));
    dir.write("mixed.Png", std::string(png.begin(), png.end()));
    dir.write("fake.png", "this is no picture");
    std::string csvText = "x,y,picture\n";
    // Each row names its picture by its full path in the folder.
    for (const char* name : {"pin.png", "PIN2.PNG", "mixed.Png", "missing.png", "fake.png", "pin.gif"})
        csvText += "1,2," + dir.folder() + "/" + name + "\n";

    Csv csv;
    ASSERT_TRUE(csv.open(dir, csvText));
    csv.connection->setCoordinateColumns("[Null()]", {u"x", u"y"});
    styles::StyleList list;
    list.addStyle(styles::MeaningMark, u"");
    csv.connection->setStyles(list, u"");
    csv.connection->setProperty(-1, 9);
    csv.connection->setProperty(2, 9);
    // The picture column given 9 becomes the mark column.
    EXPECT_EQ(csv.connection->markColumn(), 2);
    std::vector<int> marks;
    while (csv.connection->next()) {
        const auto& record = csv.connection->record();
        marks.push_back(record.count());
        if (record.count() == 1) {
            const auto& base = record[0];
            EXPECT_EQ(base.kind, magma::KindMark);
            EXPECT_EQ(base.mark.format, magma::MarkPngFile);
            // The mark's size is the file's byte count, and its picture view holds the file's
            // bytes.
            EXPECT_EQ(base.mark.size, int32_t(png.size()));
            EXPECT_EQ(record[0].point(), (Point{1, 2}));
            auto view = record.view(0);
            EXPECT_TRUE(std::equal(png.begin(), png.end(), view.picture));
        }
    }
    // Extensions match in any case; the missing file, the text file named .png and the .gif path
    // give no element.
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 0, 0, 0, 0}));
}

TEST(CsvConnection, DistinctValuesAndStyles) {
    TempFolder dir;
    std::string ten = "x,y,kind\n", eleven;
    // 25 rows cycle through k0 to k9, then one row has an empty kind.
    for (int i = 0; i < 25; ++i) ten += "1,2,k" + std::to_string(i % 10) + "\n";
    ten += "1,2,\n";
    eleven = ten + "1,2,zz\n";

    Csv csv;
    ASSERT_TRUE(csv.open(dir, ten));
    // The empty kind is not a distinct value, so ten are found, in order starting at k0.
    auto found = csv.connection->distinctValues(u"kind", 100);
    EXPECT_EQ(found.size(), 10u);
    EXPECT_EQ(*found.begin(), u"k0");
    // The limit caps the count, and an unknown column gives none.
    EXPECT_EQ(csv.connection->distinctValues(u"kind", 3).size(), 3u);
    EXPECT_TRUE(csv.connection->distinctValues(u"missing", 3).empty());

    styles::StyleList list;
    list.addStyle(styles::MeaningIcon, u"old");
    bool complete = false;
    // complete tells whether every distinct value got a style within the limit.
    csv.connection->buildDistinctStyles(list, u"kind", 10, styles::MeaningIcon, complete);
    EXPECT_TRUE(complete);
    // The list is rebuilt as a default plus one style per value, 11 in all. The earlier "old"
    // style is gone, so looking it up gives the default.
    ASSERT_EQ(list.count(), 11u);
    EXPECT_EQ(list.defaultStyle()->meaning(), styles::MeaningIcon);
    EXPECT_EQ(list.at(1)->distinctName(), u"k0");
    EXPECT_EQ(list.at(1)->modelIndex(), 1);
    // Each new style names its picture file after its value.
    EXPECT_EQ(list.at(1)->getProperty(0, 31), u"style_k0.png");
    EXPECT_EQ(list.findStyle(u"old"), list.defaultStyle());
    // The rows can be read from the start afterwards.
    EXPECT_TRUE(csv.connection->next());
    EXPECT_EQ(csv.connection->values()[2], u"k0");

    Csv more;
    ASSERT_TRUE(more.open(dir, eleven));
    // Eleven distinct values exceed the limit of 10, so complete is false and zz gets no style of
    // its own.
    more.connection->buildDistinctStyles(list, u"kind", 10, styles::MeaningIcon, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(list.count(), 11u);
    EXPECT_EQ(list.findStyle(u"zz"), list.defaultStyle());
    // A limit of 0 leaves only the default style, now of the mark meaning asked for.
    more.connection->buildDistinctStyles(list, u"kind", 0, styles::MeaningMark, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.defaultStyle()->meaning(), styles::MeaningMark);
}
