// stainimport: turns a table of stains measured on the surfaces of a room (or
// an ImageJ result table of ellipse fits) into a stain file for the plug-in.
#include "tools/stainimport/ImportOptions.h"
#include "tools/stainimport/StainImport.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    stainimport::ImportOptions options;
    std::string error;
    if (!stainimport::parseImportOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "stainimport: %s (see --help)\n", error.c_str());
        return stainimport::kExitUsage;
    }
    if (options.help) {
        std::fputs(stainimport::stainimportUsage(), stdout);
        return 0;
    }
    return stainimport::runStainImport(options, stdout, stderr);
}
