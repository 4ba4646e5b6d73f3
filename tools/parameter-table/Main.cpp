// Writes what the LV2 description says of each parameter beyond what JUCE writes, one line
// each, from the parameter table: "ID<TAB>LV2 unit or -<TAB>log or linear<TAB>port symbol<TAB>
// automatable or fixed". The build runs it
// and hands the file to the description's fixer, which then knows no parameter itself.
#include "plugin/ParameterTable.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: lumbrel_parameter_table FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen (argv[1], "w");
    if (out == nullptr)
    {
        std::fprintf (stderr, "lumbrel_parameter_table: cannot write %s\n", argv[1]);
        return 1;
    }
    for (const auto& row : lumbrel::parameterTable)
    {
        const char* unit = lumbrel::lv2UnitOf (row);
        std::fprintf (out, "%s\t%s\t%s\t%s\t%s\n", row.id, unit != nullptr ? unit : "-", lumbrel::lv2Logarithmic (row) ? "log" : "linear",
                      lumbrel::lv2PortSymbolOf (row), row.automatable ? "automatable" : "fixed");
    }
    return std::fclose (out) == 0 ? 0 : 1;
}
