// CPUID, MMX and SSE detection.
#include "raster/ProcessorFeatures.h"

#include <cpuid.h>

#include <cstdlib>
#include <cstring>

bool cpuidAvailable = false;
bool mmxAvailable = false;
bool sseAvailable = false;
bool avx2Available = false;

namespace {

constexpr unsigned IdFlag = 0x200000;   // EFLAGS bit 21
constexpr unsigned MmxBit = 0x800000;   // CPUID.1:EDX bit 23
constexpr unsigned SseBit = 0x2000000;  // CPUID.1:EDX bit 25
constexpr unsigned OsXsaveBit = 1u << 27;  // CPUID.1:ECX
constexpr unsigned AvxBit = 1u << 28;      // CPUID.1:ECX
constexpr unsigned Avx2Bit = 1u << 5;      // CPUID.(7,0):EBX
constexpr unsigned XmmYmmState = 6;        // XCR0 bits 1 and 2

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

// The low half of extended control register 0: which register states the
// operating system saves. Only asked when CPUID reports OSXSAVE.
unsigned enabledRegisterStates()
{
    unsigned low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

// AVX2 is usable when the processor has AVX and AVX2 and the operating system
// saves the XMM and YMM state across task switches.
bool detectAvx2(unsigned leaf1Ecx)
{
    if ((leaf1Ecx & (OsXsaveBit | AvxBit)) != (OsXsaveBit | AvxBit))
        return false;
    if ((enabledRegisterStates() & XmmYmmState) != XmmYmmState)
        return false;
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & Avx2Bit) != 0;
}

}  // namespace

void detectProcessorFeatures()
{
    cpuidAvailable = idFlagToggles();
    unsigned edx = 0, ecx = 0;
    if (cpuidAvailable) {
        unsigned eax, ebx;
        __cpuid(1, eax, ebx, ecx, edx);
    }
    mmxAvailable = cpuidAvailable && (edx & MmxBit) != 0;
    sseAvailable = false;
    if (cpuidAvailable && (edx & SseBit) != 0) {
        probeSse();
        sseAvailable = true;
    }
    avx2Available = sseAvailable && detectAvx2(ecx);
}

bool wideRoutinesChosen()
{
    const char* setting = std::getenv("HALVENOR_ROUTINES");
    return avx2Available && !(setting && std::strcmp(setting, "narrow") == 0);
}
