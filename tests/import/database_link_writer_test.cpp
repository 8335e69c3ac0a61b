// The database link writer: the relation and both link tables come out the
// same whatever the number of threads that complete the link tables, and a
// table that cannot be completed fails the run on every thread count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/DatabaseLinkWriter.h"
#include "support/TestBytes.h"
#include "support/TestFiles.h"
#include "tie_driver/TthFileCreate.h"

namespace {

using import::DatabaseLinkWriter;
using LinkTable = DatabaseLinkWriter::LinkTable;
using testing_support::TempDir;

// Objects spread over plots and categories, as the cache hands them out.
std::vector<magma::MpvBase<int32_t>> someObjects(uint32_t count)
{
    std::vector<magma::MpvBase<int32_t>> objects(count);
    for (uint32_t i = 0; i < count; ++i) {
        objects[i].category = uint16_t(255 - i % 3);
        objects[i].plot = uint16_t(i / 700);
        objects[i].meat = uint16_t(i % 700);
    }
    return objects;
}

// Writes the files the way the importer does: one link table after the
// other, then the rows.
void writeAll(DatabaseLinkWriter& writer, const std::u16string& folder,
              const std::vector<magma::MpvBase<int32_t>>& objects)
{
    writer.begin(folder, uint32_t(objects.size()), LinkTable::mapToData);
    for (LinkTable table : {LinkTable::mapToData, LinkTable::dataToMap}) {
        if (table != LinkTable::mapToData)
            writer.nextLinkTable(table);
        for (const auto& object : objects)
            writer.addLinkKey(object);
        for (const auto& object : objects)
            writer.addLinkData(object);
    }
    writer.completeLinks();
    writer.createRelation();
    for (size_t i = 0; i < objects.size(); ++i) {
        writer.addNote(u"note " + zarn::toWide(std::to_string(i)));
        writer.addNote(i % 5 ? u"" : u"fifth");
        writer.setName(u"name " + zarn::toWide(std::to_string(i * 7)));
        writer.endRow();
    }
    writer.finish();
}

// Small runs: completing a table merges many of them.
struct SmallRuns {
    uint64_t saved = tie_engine::TthFileCreate::runBudget;
    SmallRuns() { tie_engine::TthFileCreate::runBudget = 4096; }
    ~SmallRuns() { tie_engine::TthFileCreate::runBudget = saved; }
};

}  // namespace

TEST(DatabaseLinkWriter, FilesAreTheSameWhateverTheNumberOfThreads)
{
    SmallRuns runs;
    std::vector<magma::MpvBase<int32_t>> objects = someObjects(5000);
    const char16_t* names[] = {u"import.ttr", u"tie_2_m2d.tth", u"tie_2_d2m.tth"};
    std::vector<std::vector<uint8_t>> first;
    for (unsigned threads : {1u, 2u, 7u}) {
        TempDir dir;
        DatabaseLinkWriter writer(threads);
        writeAll(writer, dir.folder(), objects);
        EXPECT_EQ(writer.rows(), objects.size());
        std::vector<std::vector<uint8_t>> files;
        for (const char16_t* name : names) {
            files.push_back(testing_support::fileBytes(dir.folder() + name));
            ASSERT_GT(files.back().size(), 64u) << zarn::toNarrow(name);
        }
        // A relation's instance number (bytes 4 to 7) is drawn anew on every write.
        for (size_t b = 4; b < 8; ++b)
            files[0][b] = 0;
        if (first.empty())
            first = files;
        for (size_t f = 0; f < files.size(); ++f)
            EXPECT_EQ(files[f], first[f]) << zarn::toNarrow(names[f]) << ", " << threads << " threads";
    }
}

TEST(DatabaseLinkWriter, ATableThatCannotBeCompletedFailsTheFinish)
{
    for (unsigned threads : {1u, 2u}) {
        TempDir dir;
        std::vector<magma::MpvBase<int32_t>> objects = someObjects(300);
        DatabaseLinkWriter writer(threads);
        writer.begin(dir.folder(), uint32_t(objects.size()), LinkTable::mapToData);
        for (const auto& object : objects)
            writer.addLinkKey(object);
        // One row short of the keys.
        for (size_t i = 0; i + 1 < objects.size(); ++i)
            writer.addLinkData(objects[i]);
        writer.completeLinks();
        writer.createRelation();
        EXPECT_NE(testing_support::errorOf([&] { writer.finish(); })
                      .find("fewer rows written than keys"),
                  std::string::npos)
            << threads << " threads";
        // The next run starts clean.
        TempDir next;
        writeAll(writer, next.folder(), someObjects(10));
        EXPECT_EQ(writer.rows(), 10u);
    }
}
