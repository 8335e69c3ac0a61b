// The core's driver registry (raw and SQL drivers), the raw driver, and the
// coordinate adapter.
#include <gtest/gtest.h>

#include "import/ImportDataConnection.h"
#include "import/ImportDataDriver.h"
#include "tobrin/RawConnection.h"
#include "tobrin/RawDriver.h"
#include "tobrin/TobrinConvertor.h"
#include "tobrin/TobrinCore.h"

TEST(TobrinCore, ServesExactlyTheRegisteredIdentifiers) {
    // An empty path gives a core without an IDC file, and its composer starts with no sheets.
    tobrin::TobrinCore core(u"");
    EXPECT_TRUE(core.composer().sheets().empty());
    // Three drivers: raw, GIS and SQL.
    ASSERT_EQ(core.drivers().size(), 3u);
    // Identifiers are matched exactly: lower case, a trailing space or an empty identifier give no
    // connection.
    struct Case {
        const char* identifier;
        bool served;
        const char16_t* caption;
    } cases[] = {
        {"ZARNCSV_DRIVER", true, u"Comma Separated Values Driver in UTF-8 encoding [CSV]"},
        {"ZARNDBF_DRIVER", true, u"dBase Driver [DBF]"},
        {"ZARNEXIF_DRIVER", true, u"Driver for set of JPEG files containing EXIF info"},
        {"zarncsv_driver", false, nullptr},
        {"ZARNCSV_DRIVER ", false, nullptr},
        {"ZARNGIS_GPX", true, u"GPS Exchange Driver [GPX]"},
        {"ZARNGIS_OV2", true, u"TomTom POI Driver [OV2]"},
        {"ZARNGIS_ARCINFO", true, u"ArcInfo Driver [SHP/DBF/SHX]"},
        {"ZARNGIS_MAPINFO", true, u"MapInfo Driver [MIF/MID]"},
        {"ZARNGIS_EDITABLE_XML", true, u"Quillmoor Editable XML Driver [XML]"},
        {"ZARNGIS_GPX ", false, nullptr},
        {"zarngis_arcinfo", false, nullptr},
        {"QSQLITE", true, u"SQLite version 3 or above"},
        {"QPSQL", true, u"PostgreSQL v6.x & v7.x"},
        {"qsqlite", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        import::ImportDataConnection* connection = core.createConnection(c.identifier);
        EXPECT_EQ(connection != nullptr, c.served);
        if (connection == nullptr) continue;
        // A connection reports the identifier it was made for and its driver's caption for it.
        EXPECT_EQ(connection->identifier(), c.identifier);
        EXPECT_EQ(connection->caption(), c.caption);
        // Each connection is handed back before the next is made.
        core.releaseConnection(connection);
    }
    import::ImportDataDriver* raw = nullptr;
    import::ImportDataDriver* gis = nullptr;
    // The raw and GIS drivers are found by what they serve, not by their place in the list.
    for (import::ImportDataDriver* driver : core.drivers()) {
        if (driver->serves("ZARNCSV_DRIVER")) raw = driver;
        if (driver->serves("ZARNGIS_GPX")) gis = driver;
    }
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(gis, nullptr);
    // The GIS driver also lists ZARNGIS_GDAL, which the table above does not try.
    EXPECT_EQ(gis->identifiers(),
              (std::vector<std::string>{"ZARNGIS_GPX", "ZARNGIS_OV2", "ZARNGIS_ARCINFO", "ZARNGIS_MAPINFO",
                                        "ZARNGIS_EDITABLE_XML", "ZARNGIS_GDAL"}));
    // Asked about another driver's identifier, a driver answers with the unknown caption and
    // creates nothing.
    EXPECT_EQ(gis->caption("ZARNCSV_DRIVER"), u"Unknown connection identifier");
    EXPECT_EQ(gis->createConnection("ZARNCSV_DRIVER"), nullptr);
    EXPECT_EQ(raw->caption("ZARNGIS_GPX"), u"Unknown connection identifier");
    EXPECT_EQ(raw->identifiers(),
              (std::vector<std::string>{"ZARNCSV_DRIVER", "ZARNDBF_DRIVER", "ZARNEXIF_DRIVER"}));
    EXPECT_EQ(raw->createConnection("ZARNGIS_GPX"), nullptr);
}

TEST(TobrinCore, ReleasingAConnectionResetsTheAdapter) {
    tobrin::TobrinCore core(u"");
    auto* csv = dynamic_cast<tobrin::RawConnection*>(core.createConnection("ZARNCSV_DRIVER"));
    ASSERT_NE(csv, nullptr);
    // Two coordinate columns make the core's adapter expect two values. [Null()] passes them on
    // unchanged, so "1000" and "2000" become (1000, 2000).
    csv->setCoordinateColumns("[Null()]", {u"x", u"y"});
    import::ImportConvertor& adapter = core.convertor();
    EXPECT_EQ(adapter.valueCount(), 2u);
    adapter.values()[0] = u"1000";
    adapter.values()[1] = u"2000";
    magma::TmPoint<int32_t> p{0, 0};
    ASSERT_TRUE(adapter.convert(p));
    EXPECT_EQ(p, (magma::TmPoint<int32_t>{1000, 2000}));
    EXPECT_EQ(adapter.mode(), import::ConvertorCoordinates);

    // Releasing puts the adapter back to not prepared, and releasing null is accepted.
    core.releaseConnection(csv);
    EXPECT_EQ(adapter.mode(), import::ConvertorNotPrepared);
    core.releaseConnection(nullptr);

    // Connections never released are deleted with their driver.
    EXPECT_NE(core.createConnection("ZARNDBF_DRIVER"), nullptr);
}

// Whether or not the dBase reader is built, a missing file fails with a reason.
TEST(TobrinCore, AMissingSourceFailsToOpenWithAReason) {
    tobrin::TobrinCore core(u"");
    import::ImportDataConnection* dbf = core.createConnection("ZARNDBF_DRIVER");
    ASSERT_NE(dbf, nullptr);
    // The dBase connection's main extension is .dbf.
    EXPECT_EQ(dynamic_cast<tobrin::RawConnection*>(dbf)->mainExtension(), u".dbf");
    // A failed open leaves the connection closed, with an error text and no rows to read.
    EXPECT_FALSE(dbf->open(u"/nonexistent/folder/roads.dbf"));
    EXPECT_FALSE(dbf->isOpen());
    EXPECT_FALSE(dbf->lastError().empty());
    EXPECT_FALSE(dbf->next());
    core.releaseConnection(dbf);
}

TEST(TobrinConvertor, RecipeSelectsTheMode) {
    struct Case {
        const char* recipe;
        bool postcode;
    } cases[] = {
        {"Postcode,britain_ta_pcd", true},
        {"POSTCODE,a,b", true},
        {"postcodes,britain_ta_pcd", true},
        {"Postcod", false},
        {"[Null()]", false},
        {" Postcode", false},
        {"", false},
    };
    // The first comma-separated token decides: case is ignored and "postcodes" also counts, while
    // a shorter word or a leading space does not.
    for (const Case& c : cases) EXPECT_EQ(tobrin::TobrinConvertor::isPostcodeRecipe(c.recipe), c.postcode) << c.recipe;

    // Direct sheets are britain_ta_pcd, its detailed form and plain britain; another country and
    // the empty name are not.
    EXPECT_TRUE(tobrin::TobrinConvertor::isDirectPostcodeSheet("britain_ta_pcd"));
    EXPECT_TRUE(tobrin::TobrinConvertor::isDirectPostcodeSheet("britain_ta_pcd_detailed"));
    EXPECT_TRUE(tobrin::TobrinConvertor::isDirectPostcodeSheet("britain"));
    EXPECT_FALSE(tobrin::TobrinConvertor::isDirectPostcodeSheet("germany_ta_pcd"));
    EXPECT_FALSE(tobrin::TobrinConvertor::isDirectPostcodeSheet(""));
}

TEST(TobrinConvertor, PostcodeModeWithoutAnIdcFilePlacesNothingAndSaysWhy) {
    tobrin::TobrinCore core(u"");
    tobrin::TobrinConvertor& adapter = core.tobrinConvertor();
    // One value, the postcode text.
    adapter.setRecipe("Postcode,britain_ta_pcd", 1);
    adapter.values()[0] = u"SW1A 1AA";
    magma::TmPoint<int32_t> p = magma::TmPoint<int32_t>::none();
    // Without an IDC file no lookup is possible, so the point stays none and the failure gives the
    // reason.
    EXPECT_FALSE(adapter.convert(p));
    EXPECT_EQ(adapter.mode(), import::ConvertorPostcodes);
    EXPECT_TRUE(adapter.isDirect());
    // The tokens after Postcode are the sheets; one britain sheet makes the lookup direct.
    EXPECT_EQ(adapter.recipeTokens(), (std::vector<std::string>{"britain_ta_pcd"}));
    EXPECT_TRUE(p.isNone());
    EXPECT_EQ(adapter.lastFailure(), tobrin::TobrinConvertor::Failure::LookupUnavailable);
    EXPECT_NE(adapter.unavailableReason().find("no IDC file"), std::string::npos) << adapter.unavailableReason();

    // Two sheets are not direct, and the lookup still fails for want of an IDC file.
    adapter.setRecipe("Postcode,a_pcd,b_pcd", 1);
    EXPECT_FALSE(adapter.convert(p));
    EXPECT_EQ(adapter.lastFailure(), tobrin::TobrinConvertor::Failure::LookupUnavailable);
    EXPECT_FALSE(adapter.isDirect());
    EXPECT_EQ(adapter.recipeTokens().size(), 2u);
}

TEST(TobrinConvertor, CoordinateMode) {
    tobrin::TobrinCore core(u"");
    tobrin::TobrinConvertor& adapter = core.tobrinConvertor();
    magma::TmPoint<int32_t> p{0, 0};

    // One input text: the converter gets it and an empty second text.
    adapter.setRecipe("[Format( 3 )]", 1);
    adapter.values()[0] = u"12.5";
    ASSERT_TRUE(adapter.convert(p));  // the empty second text reads as 0
    EXPECT_EQ(p, (magma::TmPoint<int32_t>{45000000, 0}));
    // A single grid-reference text goes through TMercator and then OSGrid.
    adapter.setRecipe(
        "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )][OSGrid()]", 1);
    adapter.values()[0] = u"TQ3003080390";
    ASSERT_TRUE(adapter.convert(p));
    EXPECT_EQ(p, (magma::TmPoint<int32_t>{-454219, 185425122}));

    // A new recipe is prepared anew.
    adapter.setRecipe("[Null()]", 2);
    adapter.values()[0] = u"-1.4";
    adapter.values()[1] = u"2.5";
    // -1.4 + 0.5 floors to -1, and 2.5 + 0.5 floors to 3.
    ASSERT_TRUE(adapter.convert(p));
    EXPECT_EQ(p, (magma::TmPoint<int32_t>{-1, 3}));  // floor(v + 0.5)

    // A recipe that names no step converts nothing.
    adapter.setRecipe("nonsense", 2);
    EXPECT_FALSE(adapter.convert(p));
    // Zero values leave nothing to convert.
    adapter.setRecipe("[Null()]", 0);
    EXPECT_FALSE(adapter.convert(p));
}
