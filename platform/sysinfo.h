// System identification for the statistics report: operating system,
// processor family, vendor, model, features, clock and count, and memory.
//
// The decoding works on probe values (CPUID registers, the host's processor
// architecture record, memory figures, the recorded clock) so that the tables
// can be fed any processor; getSystemInfo probes this host once.
#pragma once

#include <cstdint>

struct SystemInfo {
    uint32_t familyCode;
    uint32_t modelCode;
    uint32_t vendorCode;
    uint32_t reserved;
    uint32_t osCode;
    uint32_t features;
    uint32_t mhz;
    uint32_t processorCount;
    uint32_t physicalMemoryKb;
    uint32_t availableMemoryKb;
    char familyName[31];
    char vendorName[31];
    char modelName[95];
    char osName[31];
};

// Feature bits of SystemInfo.features.
enum {
    CPU_FEATURE_FPU = 0x001,
    CPU_FEATURE_MMX = 0x002,
    CPU_FEATURE_SSE = 0x004,
    CPU_FEATURE_3DNOW = 0x008,
    CPU_FEATURE_RDTSC = 0x010,
    CPU_FEATURE_IA64 = 0x020, // CPUID function 1, EDX bit 30
    CPU_FEATURE_SSE2 = 0x100,
};

enum {
    SYSTEM_FAMILY_COUNT = 23,
    SYSTEM_VENDOR_COUNT = 10,
    SYSTEM_ENVIRONMENT_COUNT = 42,
    SYSTEM_MODEL_COUNT = 175,
    // The environment row this host reports ("Linux").
    SYSTEM_OS_LINUX = 14,
};

// Processor architecture codes of the host record (the system-information
// table's input).
enum {
    CPU_ARCH_INTEL = 0,
    CPU_ARCH_MIPS = 1,
    CPU_ARCH_ALPHA = 2,
    CPU_ARCH_PPC = 3,
    CPU_ARCH_SHX = 4,
    CPU_ARCH_ARM = 5,
    CPU_ARCH_IA64 = 6,
    CPU_ARCH_ALPHA64 = 7,
    CPU_ARCH_AMD64 = 9,
    CPU_ARCH_IA32_ON_WIN64 = 10,
    CPU_ARCH_UNKNOWN = 0xFFFF,
};

// What identification reads from the machine.
struct SystemProbe {
    int cpuidPresent;
    char vendorId[13];      // CPUID function 0: EBX, EDX, ECX as text
    uint32_t leaf1Eax;      // CPUID function 1 signature
    uint32_t leaf1Ebx;      // brand index in bits 0..3
    uint32_t leaf1Edx;      // feature bits
    uint32_t extLeaf1Edx;   // CPUID function 0x80000001 EDX (0 when absent)
    // Without CPUID: the family found by the flag tests (0, 2, 3 or 22) and
    // whether the divide test marked a clone.
    uint32_t legacyFamily;
    int legacyClone;
    // The host's processor record.
    uint16_t architecture;
    uint16_t level;
    uint16_t revision;
    uint32_t processorCount;
    uint32_t osCode;
    uint64_t totalMemoryBytes;
    uint64_t availableMemoryBytes;
    // The clock the system records (0 when none) and the measurement used
    // when it has none (may be none).
    uint32_t recordedMhz;
    uint32_t (*measureMhz)(void);
};

// Copies the identification of this host (made on the first call) into out.
// A null out identifies nothing.
void getSystemInfo(SystemInfo *out);

// Fills out from probe values, step by step as on the first request.
void identifySystem(SystemInfo *out, const SystemProbe *probe);

// The model tables: family code and probe in, model code out.
uint32_t intelModelCode(uint32_t familyCode, const SystemProbe *probe);
uint32_t amdModelCode(const SystemProbe *probe);

// Fills a probe from this host (CPUID, /proc/cpuinfo, sysinfo, sysconf).
void probeHostSystem(SystemProbe *probe);
// The clock recorded in a /proc/cpuinfo text ("cpu MHz : 2400.000"), whole
// MHz; 0 when absent.
uint32_t parseCpuinfoMhz(const char *text);
// Measures the time-stamp counter against the monotonic clock; 0 when the
// counter is missing or the measurement cannot be formed.
uint32_t measureCpuMhz(void);

// Rows of the name tables ("" for unnamed rows, NULL out of range).
const char *getFamilyName(int code);
const char *getVendorName(int code);
const char *getEnvironmentName(int code);
const char *getModelName(int code);
