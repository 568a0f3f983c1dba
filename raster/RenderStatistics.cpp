// Storage of the per-frame rasterizer counters.
#include "raster/RenderStatistics.h"

RenderStatistics renderStatistics;
