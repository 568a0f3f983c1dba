// Storage of the shared scanline variables and their binding names.
#include "raster/ScanlineVariables.h"

// Defines the record that carries each span from the triangle setup to the assembled code, and the
// table that pairs its fields with the names the code uses.
ScanlineVariables scanlineVariables;

// Each address must lie inside scanlineVariables, because bindScanlineVariables turns it into an
// offset: 0 for u, 108 for dm_dx. Fewer entries than the count would leave null names that its
// loop still visits.
const ScanlineExternal scanlineExternals[SCANLINE_EXTERNAL_COUNT] = {
    {"scanlineAddress", &scanlineVariables.scanlineAddress},
    {"zBufferAddress", &scanlineVariables.zBufferAddress},
    {"texture", &scanlineVariables.texture},
    {"lightmapAddress", &scanlineVariables.lightmapAddress},
    {"lx", &scanlineVariables.lx},
    {"rx", &scanlineVariables.rx},
    {"c", &scanlineVariables.c},
    {"dc_dx", &scanlineVariables.dc_dx},
    {"z", &scanlineVariables.z},
    {"dz_dx", &scanlineVariables.dz_dx},
    {"u", &scanlineVariables.u},
    {"v", &scanlineVariables.v},
    {"s", &scanlineVariables.s},
    {"t", &scanlineVariables.t},
    {"w", &scanlineVariables.w},
    {"m", &scanlineVariables.m},
    {"du_dx", &scanlineVariables.du_dx},
    {"dv_dx", &scanlineVariables.dv_dx},
    {"ds_dx", &scanlineVariables.ds_dx},
    {"dt_dx", &scanlineVariables.dt_dx},
    {"dw_dx", &scanlineVariables.dw_dx},
    {"dm_dx", &scanlineVariables.dm_dx},
};
