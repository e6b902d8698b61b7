// Probing this host for system identification: CPUID, /proc/cpuinfo,
// sysinfo, sysconf and uname stand in for the Windows queries.
#include "platform/sysinfo.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

// Scans the text line by line and looks only at lines that begin with "cpu MHz". The first such
// line decides the result: "cpu MHz\t\t: 2400.000" gives 2400, with the fraction cut off. If that
// line has no colon before its newline, or its value is not above 0 and below 2^32, the result is
// 0 and later lines are not examined. A null text, or text with no such line, also gives 0.
uint32_t parseCpuinfoMhz(const char *text)
{
    if (!text)
        return 0;
    for (const char *line = text; line && *line;) {
        if (strncmp(line, "cpu MHz", 7) == 0) {
            const char *colon = strchr(line, ':');
            const char *end = strchr(line, '\n');
            // The colon must lie on the same line; a colon that only appears on a later line does
            // not count.
            if (colon && (!end || colon < end)) {
                double mhz = strtod(colon + 1, nullptr);
                if (mhz > 0.0 && mhz < 4294967295.0)
                    return (uint32_t)mhz;
            }
            return 0;
        }
        // Moves to the character after the next newline, or stops at the end of text when there is
        // no further newline.
        line = strchr(line, '\n');
        if (line)
            line++;
    }
    return 0;
}

static uint32_t readCpuinfoMhz(void)
{
    FILE *file = fopen("/proc/cpuinfo", "r");
    if (!file)
        return 0;
    // The buffer is static, so every call overwrites the same 64 KiB. Text beyond 65535 bytes is
    // dropped, which leaves room for the terminator written next.
    static char text[65536];
    size_t length = fread(text, 1, sizeof(text) - 1, file);
    text[length] = '\0';
    fclose(file);
    return parseCpuinfoMhz(text);
}

// The performance counter of the measurement: microseconds, low 32 bits.
static uint32_t counterNow(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u);
}

// Low 32 bits of the time-stamp counter. Cycle counts are taken as unsigned differences, so the
// wrap of these bits does not matter over a 1000-microsecond window.
static uint32_t stampNow(void)
{
    return (uint32_t)__rdtsc();
}

// Returns cycles per microsecond, which is the clock in MHz, or 0 when CPUID leaf 1 is unavailable
// or its EDX lacks the time-stamp-counter bit. Each round waits 50 microseconds to settle, then
// times at least 1000 microseconds. The per-round readings stop the loop early; the returned value
// is the ratio of all cycles to all microseconds summed over every round run.
uint32_t measureCpuMhz(void)
{
    unsigned int eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & (1u << 4)))
        return 0;
    const uint32_t frequency = 1000000u;
    uint64_t totalMicroseconds = 0, totalCycles = 0;
    uint32_t readings[3] = {0, 0, 0};
    // Runs at most 20 rounds; the loop ends early once three consecutive readings agree.
    for (int round = 1; round <= 20; round++) {
        uint32_t start = counterNow();
        uint32_t counter, stamp;
        // Settle, then measure at least 1000 ticks.
        do {
            counter = counterNow();
            stamp = stampNow();
        } while (counter - start < 50u);
        uint32_t startCounter = counter, startStamp = stamp;
        do {
            counter = counterNow();
            stamp = stampNow();
        } while (counter - startCounter < 1000u);
        // The difference is taken modulo 2^32 after scaling by 100000 and then divided by 100000,
        // giving whole microseconds. For a gap of 1003 ticks: 100300000 / 100000 = 1003.
        uint32_t microseconds = (counter * 100000u - startCounter * 100000u) / (frequency / 10u);
        uint32_t cycles = stamp - startStamp;
        totalMicroseconds += microseconds;
        totalCycles += cycles;
        if (microseconds % frequency > frequency / 2)
            microseconds++;
        if (microseconds == 0)
            return 0;
        // Cycles per microsecond rounded to nearest: 3000500 cycles over 1000 microseconds gives
        // 3000 with remainder 500, which is not above 500, so the reading stays 3000.
        uint32_t reading = cycles / microseconds;
        if (cycles % microseconds > microseconds / 2)
            reading++;
        readings[0] = readings[1];
        readings[1] = readings[2];
        readings[2] = reading;
        // Steady when each of the last three readings lies within 1 of their mean, tested as |3r -
        // sum| <= 3 to stay in integers. Readings 2999, 3000, 3001 sum to 9000 and give spreads
        // -3, 0 and 3, so the loop stops.
        if (round >= 3) {
            int64_t sum = (int64_t)readings[0] + readings[1] + readings[2];
            int steady = 1;
            for (uint32_t r : readings) {
                int64_t spread = 3 * (int64_t)r - sum;
                if (spread < -3 || spread > 3)
                    steady = 0;
            }
            if (steady)
                break;
        }
    }
    if (totalMicroseconds == 0)
        return 0;
    return (uint32_t)(totalCycles / totalMicroseconds);
}

void probeHostSystem(SystemProbe *probe)
{
    // Zeroing first means every field the probes below leave unset reads 0. Without CPUID,
    // leaf1Eax is 0, which makes level and revision 0.
    memset(probe, 0, sizeof(*probe));
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    unsigned int maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf >= 1) {
        probe->cpuidPresent = 1;
        __cpuid(0, eax, ebx, ecx, edx);
        // The 12-byte vendor string comes from leaf 0 in the register order EBX, EDX, ECX.
        memcpy(probe->vendorId, &ebx, 4);
        memcpy(probe->vendorId + 4, &edx, 4);
        memcpy(probe->vendorId + 8, &ecx, 4);
        probe->vendorId[12] = '\0';
        __cpuid(1, eax, ebx, ecx, edx);
        probe->leaf1Eax = eax;
        probe->leaf1Ebx = ebx;
        probe->leaf1Edx = edx;
        if ((unsigned)__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
            __cpuid(0x80000001u, eax, ebx, ecx, edx);
            probe->extLeaf1Edx = edx;
        }
    }
    // The processor record as a 64-bit system reports it: the family as the
    // level, model and stepping as the revision.
    probe->architecture = CPU_ARCH_AMD64;
    // The family is 15 or more only when the base family is 15, by adding the extended family
    // field. The model gains the extended model bits only for family 6 and families 15 and up.
    // Example: leaf1Eax 0x000906EA gives family 6, model 0x9E and stepping 0xA, so level is 6 and
    // revision is 0x9E0A.
    uint32_t family = (probe->leaf1Eax >> 8) & 15;
    if (family == 15)
        family += (probe->leaf1Eax >> 20) & 0xFF;
    uint32_t model = (probe->leaf1Eax >> 4) & 15;
    if (family == 6 || family >= 15)
        model |= ((probe->leaf1Eax >> 16) & 15) << 4;
    probe->level = (uint16_t)family;
    probe->revision = (uint16_t)((model << 8) | (probe->leaf1Eax & 15));
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // Falls back to one processor when sysconf reports an error or zero.
    probe->processorCount = processors > 0 ? (uint32_t)processors : 1;

    struct utsname name;
    // Any kernel whose uname sysname is not "Linux", or a uname failure, records the code 30.
    probe->osCode = (uname(&name) == 0 && strcmp(name.sysname, "Linux") == 0) ? SYSTEM_OS_LINUX : 30;

    struct sysinfo memory;
    if (sysinfo(&memory) == 0) {
        probe->totalMemoryBytes = (uint64_t)memory.totalram * memory.mem_unit;
        // Available memory counts free plus buffer RAM, scaled by mem_unit like the total. Both
        // stay 0 if sysinfo fails.
        probe->availableMemoryBytes = (uint64_t)(memory.freeram + memory.bufferram) * memory.mem_unit;
    }
    probe->recordedMhz = readCpuinfoMhz();
    // Only the function is stored, so the timing loop, which takes up to about 20 ms, runs when
    // the caller invokes measureMhz.
    probe->measureMhz = measureCpuMhz;
}
