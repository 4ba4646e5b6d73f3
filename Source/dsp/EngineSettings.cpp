#include "EngineSettings.h"
#include "plugin/ParameterTable.h"

namespace lumbrel
{
// The defaults are the parameters': each row writes its own, as the plug-in writes the host's
// values every block. The table is plain C++ and names no framework.
EngineSettings::EngineSettings() noexcept
    : depth(), sharpness(), selectivity(), attackMs(), releaseMs(), mode(), delta(), mix(), inputDb(), outputDb(),
      lowFreq(), highFreq(), tilt(), sidechain(), stereoMode(), bypass(), latency()
{
    for (const auto& row : parameterTable)
        row.write (*this, row.defaultValue);
}
} // namespace lumbrel
