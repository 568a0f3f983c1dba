// The process-wide start-up sequence, run by static initialisation before main.
#include "app/LogFile.h"
#include "corvid/InstructionSet.h"
#include "corvid/SymbolTable.h"
#include "raster/GammaTables.h"
#include "raster/ProcessorFeatures.h"

namespace {

struct StartUp {
    StartUp()
    {
        Corvid::initialiseInstructionSet();
        shaderLog.recreate();
        Corvid::defineBuiltinSymbols();
        debugLog.recreateOrSay();
        initialiseGammaTables();
        detectProcessorFeatures();
    }
};

const StartUp startUp;

}  // namespace
