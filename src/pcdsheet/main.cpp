// tobrin-pcdsheet: writes installed postcode sheets from a CSV of postcodes
// with positions (pcdsheet/PostcodeSheetBuilder.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "pcdsheet/PostcodeSheetBuilder.h"
#include "zarn/text.h"

namespace {

// Printed to stderr for an unknown option, a third plain argument or a missing CSV or output
// folder; each of these ends the program with exit code 2.
const char* usage =
    "usage: tobrin-pcdsheet CSV OUTPUT_FOLDER [--packed-id ID] [--area-id ID] [--no-packed] [--no-area]\n"
    "                       [--wide-names] [--folders-only]\n"
    "Writes a packed postcode sheet (default id britain_ta_pcd) and a postcode area sheet\n"
    "(default id britain_ta_north) from the CSV columns postcode, lon, lat [, area], as folders\n"
    "under OUTPUT_FOLDER/folders and archives under OUTPUT_FOLDER/archives, with the IDC files\n"
    "OUTPUT_FOLDER/folders.idc and OUTPUT_FOLDER/archives.idc that install them.\n";

}  // namespace

int main(int argc, char** argv)
{
    pcdsheet::BuildOptions options;
    std::string csv, out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An id option given as the last argument has no value, so it falls through to the later
        // branches and, since it starts with '-', to the usage error.
        if ((arg == "--packed-id" || arg == "--area-id") && i + 1 < argc) {
            (arg == "--packed-id" ? options.packedId : options.areaId) = argv[++i];
        } else if (arg == "--no-packed") {
            options.packedSheet = false;
        } else if (arg == "--no-area") {
            options.areaSheet = false;
        } else if (arg == "--wide-names") {
            options.wideNames = true;
        } else if (arg == "--folders-only") {
            options.archives = false;
        } else if (!arg.empty() && arg[0] != '-' && csv.empty()) {
            csv = arg;
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (csv.empty() || out.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    pcdsheet::PostcodeSheetBuilder builder(options);
    // The short-circuit skips build when read fails, so error() holds the message of whichever
    // step failed; such failures exit with 1, not the usage code 2.
    if (!builder.read(zarn::toWide(csv)) || !builder.build(zarn::toWide(out))) {
        std::fprintf(stderr, "tobrin-pcdsheet: %s\n", builder.error().c_str());
        return 1;
    }
    std::printf("%zu postcode rows written below %s\n", builder.rows().size(), out.c_str());
    return 0;
}
