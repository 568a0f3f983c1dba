// CPUID, MMX and SSE detection.
#include "raster/ProcessorFeatures.h"

#include <cpuid.h>

bool cpuidAvailable = false;
bool mmxAvailable = false;
bool sseAvailable = false;

namespace {

constexpr unsigned IdFlag = 0x200000;   // EFLAGS bit 21
constexpr unsigned MmxBit = 0x800000;   // CPUID.1:EDX bit 23
constexpr unsigned SseBit = 0x2000000;  // CPUID.1:EDX bit 25

// CPUID exists when the ID flag of EFLAGS can be toggled; the original flags
// are restored afterwards.
bool idFlagToggles()
{
    unsigned original, toggled;
    asm volatile("pushfl\n\t"
                 "popl %0\n\t"
                 "movl %0, %1\n\t"
                 "xorl %2, %0\n\t"
                 "pushl %0\n\t"
                 "popfl\n\t"
                 "pushfl\n\t"
                 "popl %0\n\t"
                 "pushl %1\n\t"
                 "popfl"
                 : "=&r"(toggled), "=&r"(original)
                 : "i"(IdFlag)
                 : "cc");
    return ((toggled ^ original) & IdFlag) != 0;
}

// Faults when the operating system does not enable SSE.
void probeSse() { asm volatile("andps %%xmm0, %%xmm0" ::: "xmm0"); }

}  // namespace

void detectProcessorFeatures()
{
    cpuidAvailable = idFlagToggles();
    unsigned edx = 0;
    if (cpuidAvailable) {
        unsigned eax, ebx, ecx;
        __cpuid(1, eax, ebx, ecx, edx);
    }
    mmxAvailable = cpuidAvailable && (edx & MmxBit) != 0;
    sseAvailable = false;
    if (cpuidAvailable && (edx & SseBit) != 0) {
        probeSse();
        sseAvailable = true;
    }
}
