// System identification decoded from probe values, and this host's probe.
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int measureCalls;
// Counts its calls so the clock test can tell whether identifySystem measured, and always answers
// 1234.
uint32_t fakeMeasure()
{
    measureCalls++;
    return 1234;
}

uint32_t signature(uint32_t family, uint32_t model, uint32_t extModel = 0, uint32_t extFamily = 0)
{
    // Packs a leaf-1 EAX value in the CPUID layout: model in bits 4-7, family in bits 8-11,
    // extended model in bits 16-19 and extended family from bit 20. For example, signature(6, 7,
    // 1) is 0x10670.
    return (family << 8) | (model << 4) | (extModel << 16) | (extFamily << 20);
}

SystemProbe probeFor(const char *vendor, uint32_t eax, uint32_t brand, uint32_t edx, uint32_t extEdx = 0)
{
    // Builds a zeroed probe with CPUID present, two processors, Intel architecture and Linux.
    // recordedMhz and level stay 0 unless a test sets them.
    SystemProbe probe;
    memset(&probe, 0, sizeof(probe));
    probe.cpuidPresent = 1;
    snprintf(probe.vendorId, sizeof(probe.vendorId), "%s", vendor);
    probe.leaf1Eax = eax;
    probe.leaf1Ebx = brand;
    probe.leaf1Edx = edx;
    probe.extLeaf1Edx = extEdx;
    probe.architecture = CPU_ARCH_INTEL;
    probe.processorCount = 2;
    probe.osCode = SYSTEM_OS_LINUX;
    probe.measureMhz = fakeMeasure;
    return probe;
}

// These are the time-stamp counter bit of leaf-1 EDX and the 3DNow bit of extended EDX, as CPUID
// defines them.
const uint32_t RDTSC = 1u << 4;
const uint32_t NOW3D = 1u << 31;

struct DecodeCase {
    const char *what;
    SystemProbe probe;
    uint32_t family, vendor, model;
    const char *modelName;
};

template <size_t N>
void expectDecoded(const DecodeCase (&cases)[N])
{
    // Each probe runs through identifySystem and must give the listed family, vendor and model
    // codes and model name, with reserved left at 0.
    for (const DecodeCase &c : cases) {
        SystemInfo info;
        identifySystem(&info, &c.probe);
        EXPECT_EQ(info.familyCode, c.family) << c.what;
        EXPECT_EQ(info.vendorCode, c.vendor) << c.what;
        EXPECT_EQ(info.modelCode, c.model) << c.what;
        EXPECT_STREQ(info.modelName, c.modelName) << c.what;
        EXPECT_EQ(info.reserved, 0u);
    }
}

TEST(SystemInfo, DecodeTables)
{
    // Clone vendors are decoded by level: level 6 goes through the Intel table (vendor 1) and
    // level 5 through the AMD table (vendor 2).
    SystemProbe clone6 = probeFor("CyrixInstead", signature(6, 8), 1, 0);
    clone6.level = 6;
    SystemProbe clone5 = probeFor("CyrixInstead", signature(5, 5), 0, 0);
    clone5.level = 5;
    // A MIPS architecture at level 5 decodes as family 9, vendor 7, model 129.
    SystemProbe mips = probeFor("SomeVendorXX", signature(3, 0), 0, 0);
    mips.architecture = CPU_ARCH_MIPS;
    mips.level = 5;
    SystemProbe legacy;
    // Without CPUID only legacyFamily is read, and 3 gives the 80386 row.
    memset(&legacy, 0, sizeof(legacy));
    legacy.legacyFamily = 3;
    const DecodeCase cases[] = {
        {"P4 Northwood", probeFor("GenuineIntel", signature(15, 2), 9, 0), 15, 1, 40, "Pentium 4 Northwood"},
        {"unknown PIII", probeFor("GenuineIntel", signature(6, 8), 5, 0), 6, 1, 22, "Unknown PentiumIII"},
        {"Core2 Penryn", probeFor("GenuineIntel", signature(6, 7, 1), 0, 0), 6, 1, 49, "Unknown Core2"},
        {"P6 ext family", probeFor("GenuineIntel", signature(6, 0, 2, 1), 0, 0), 6, 1, 50, "Merced (IA-64)"},
        {"i486 DX4", probeFor("GenuineIntel", signature(4, 8), 0, 0), 4, 1, 12, "i486 DX4"},
        {"P55C", probeFor("GenuineIntel", signature(5, 4), 0, 0), 5, 1, 19, "Pentium MMX (P55C)"},
        {"IA-64 ext", probeFor("GenuineIntel", signature(15, 0, 1), 0, 0), 15, 1, 51, "McKinley (IA-64)"},
        {"Thunderbird", probeFor("AuthenticAMD", signature(6, 4), 0, 0, NOW3D), 6, 2, 72,
         "Athlon (Thunderbird core)"},
        {"K6-2+", probeFor("AuthenticAMD", signature(5, 13), 0, 0, NOW3D), 5, 2, 67, "K6-2+ or K6-III+ (0.18 \xB5m)"},
        {"clone through Intel table", clone6, 6, 1, 29, "Celeron (0.18 \xB5m process) with internal L2 cache"},
        {"clone through AMD table", clone5, 5, 2, 68, "Unknown K5 or K6 model"},
        {"MIPS record", mips, 9, 7, 129, "R5000 - 64-bit RISC"},
        {"no CPUID", legacy, 3, 1, 3, "80386"},
    };
    expectDecoded(cases);
}

// A 64-bit system's record gives the whole family as the level, which the
// record's table does not name: a processor the vendor test marks a clone
// keeps the record's vendor and the model the record left (row 0).
TEST(SystemInfo, ACloneOnA64BitRecordKeepsTheRecordsAnswer)
{
    SystemProbe probe = probeFor("AuthenticAMD", 0x00b00f21, 0x45fe0800, 0x178bfbff, 0x25d3fbff);
    probe.architecture = CPU_ARCH_AMD64;
    probe.level = 26;
    probe.revision = 0x0201;
    probe.processorCount = 8;
    SystemInfo info;
    identifySystem(&info, &probe);
    EXPECT_EQ(info.familyCode, 15u);
    EXPECT_EQ(info.vendorCode, 1u);
    EXPECT_STREQ(info.vendorName, "Intel");
    EXPECT_EQ(info.modelCode, 0u);
    EXPECT_STREQ(info.modelName, "8086");
    EXPECT_EQ(info.processorCount, 8u);
    EXPECT_EQ(info.features, (uint32_t)(CPU_FEATURE_FPU | CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_RDTSC |
                                        CPU_FEATURE_SSE2));
}

// Signatures with extended fields and families outside the tables: the
// tables read only the fields they name, and rows without a name stay
// empty.
TEST(SystemInfo, SignaturesBeyondTheTablesReadOnlyTheirFields)
{
    // A Hygon processor on a 64-bit record counts as a clone and keeps the record's answer: family
    // 15, vendor 1, model 0.
    SystemProbe hygon = probeFor("HygonGenuine", signature(15, 0, 0, 9), 0, 0);
    hygon.architecture = CPU_ARCH_AMD64;
    hygon.level = 24;
    // Level 3 is a row the record's table names, so this clone takes family 3. A non-clone whose
    // family field is 3 gets family 0 and the 8086 row instead.
    SystemProbe clone386 = probeFor("CyrixInstead", signature(3, 0), 0, 0);
    clone386.level = 3;
    // A Centaur clone at level 6 on a 64-bit record goes through the Intel table and decodes model
    // 15 as Core2 Duo.
    SystemProbe clone6Win64 = probeFor("CentaurHauls", signature(6, 15, 0), 0, 0);
    clone6Win64.architecture = CPU_ARCH_AMD64;
    clone6Win64.level = 6;
    const DecodeCase cases[] = {
        {"Intel family 6 model 0x5E", probeFor("GenuineIntel", signature(6, 14, 5), 0, 0), 6, 1, 45, "Core Duo"},
        {"Intel family 6 model 0x97", probeFor("GenuineIntel", signature(6, 7, 9), 0, 0), 6, 1, 49, "Unknown Core2"},
        {"Intel family 6 model 0x8C", probeFor("GenuineIntel", signature(6, 12, 8), 3, 0), 6, 1, 22,
         "Unknown PentiumIII"},
        {"Intel family 6 model 0x55", probeFor("GenuineIntel", signature(6, 5, 5), 0, 0), 6, 1, 26,
         "Pentium II Model 5/Xeon/Celeron, 0.25 \xB5m"},
        {"Intel family 6 model 0x2A brand 3", probeFor("GenuineIntel", signature(6, 10, 2), 3, 0), 6, 1, 31,
         "Pentium III Xeon (0.18 \xB5m process) with internal L2 cache"},
        {"Intel family 15 model 7", probeFor("GenuineIntel", signature(15, 7), 0, 0), 15, 1, 35, ""},
        {"Intel family 15 model 2 brand 14", probeFor("GenuineIntel", signature(15, 2), 14, 0), 15, 1, 41, ""},
        {"Intel family 15 extended family 2", probeFor("GenuineIntel", signature(15, 2, 0, 2), 8, 0), 15, 1, 14,
         "Unknown Pentium"},
        {"family field 3", probeFor("GenuineIntel", signature(3, 0), 0, 0), 0, 1, 0, "8086"},
        {"family field 9", probeFor("GenuineIntel", signature(9, 1), 0, 0), 0, 1, 0, "8086"},
        {"AMD family 15 model 7", probeFor("AuthenticAMD", signature(15, 7), 0, 0, NOW3D), 15, 2, 84, ""},
        {"AMD family 0x10 model 4", probeFor("AuthenticAMD", signature(15, 4, 0, 1), 0, 0, NOW3D), 15, 2, 78,
         "Athlon64"},
        {"AMD family 0x11 model 3", probeFor("AuthenticAMD", signature(15, 3, 0, 2), 0, 0, NOW3D), 15, 2, 84, ""},
        {"AMD family 9", probeFor("AuthenticAMD", signature(9, 1), 0, 0, NOW3D), 0, 2, 85, "Unknown model"},
        {"clone on a 64-bit record", hygon, 15, 1, 0, "8086"},
        {"clone the record names", clone386, 3, 1, 3, "80386"},
        {"clone at level 6 on a 64-bit record", clone6Win64, 6, 1, 46, "Core2 Duo"},
    };
    expectDecoded(cases);
}

TEST(SystemInfo, NamesAndFeatures)
{
    // EDX bits 0, 23, 25, 26 and 4 report FPU, MMX, SSE, SSE2 and the time-stamp counter, and bit
    // 30 reports IA64. Bit 5 adds nothing, and 3DNow comes from the extended EDX.
    uint32_t edx = (1u << 0) | (1u << 23) | (1u << 25) | RDTSC | (1u << 30) | (1u << 26) | (1u << 5);
    SystemProbe probe = probeFor("GenuineIntel", signature(15, 2), 9, edx, NOW3D);
    probe.recordedMhz = 2400;
    SystemInfo info;
    identifySystem(&info, &probe);
    EXPECT_EQ(info.features, (uint32_t)(CPU_FEATURE_FPU | CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_3DNOW |
                                        CPU_FEATURE_RDTSC | CPU_FEATURE_IA64 | CPU_FEATURE_SSE2));
    // Row 15 of the family table has no name.
    EXPECT_STREQ(info.familyName, "");
    EXPECT_STREQ(info.vendorName, "Intel");
    EXPECT_STREQ(info.osName, "Linux");
    EXPECT_EQ(info.processorCount, 2u);
    // Each name table ends in an "Unknown" row. Past the last row (model 175) or below the first
    // (environment -1), the lookup returns null.
    EXPECT_STREQ(getFamilyName(22), "Unknown processor class");
    EXPECT_STREQ(getVendorName(9), "Unknown processor family");
    EXPECT_STREQ(getEnvironmentName(41), "Unknown environment");
    EXPECT_STREQ(getModelName(174), "Unknown model");
    EXPECT_EQ(strlen(getModelName(34)), 70u);
    EXPECT_EQ(getModelName(175), nullptr);
    EXPECT_EQ(getEnvironmentName(-1), nullptr);
}

TEST(SystemInfo, ClockFromRecordOrMeasurement)
{
    measureCalls = 0;
    // A recorded clock wins and nothing is measured. With none recorded, measureMhz runs once.
    // Without the time-stamp counter bit, mhz is 0 and measureMhz is not called.
    SystemProbe probe = probeFor("GenuineIntel", signature(6, 9), 0, RDTSC);
    probe.recordedMhz = 2400;
    SystemInfo info;
    identifySystem(&info, &probe);
    EXPECT_EQ(info.mhz, 2400u);
    EXPECT_EQ(measureCalls, 0);

    probe.recordedMhz = 0;
    identifySystem(&info, &probe);
    EXPECT_EQ(info.mhz, 1234u);
    EXPECT_EQ(measureCalls, 1);

    probe.leaf1Edx = 0; // no time-stamp counter: nothing is measured
    identifySystem(&info, &probe);
    EXPECT_EQ(info.mhz, 0u);
    EXPECT_EQ(measureCalls, 1);
}

TEST(SystemInfo, MemoryInKilobytes)
{
    SystemProbe probe = probeFor("GenuineIntel", signature(6, 9), 0, 0);
    // Bytes are divided by 1024 with the remainder dropped, so 1023 extra bytes add nothing. A
    // kilobyte total beyond 32 bits saturates at 0xFFFFFFFF.
    probe.totalMemoryBytes = 6ull << 30;
    probe.availableMemoryBytes = (5ull << 30) + 1023;
    SystemInfo info;
    identifySystem(&info, &probe);
    EXPECT_EQ(info.physicalMemoryKb, 6u << 20);
    EXPECT_EQ(info.availableMemoryKb, 5u << 20);
    probe.totalMemoryBytes = 5ull << 40; // beyond what the field holds
    identifySystem(&info, &probe);
    EXPECT_EQ(info.physicalMemoryKb, 0xFFFFFFFFu);
}

TEST(SystemInfo, CpuinfoClock)
{
    struct {
        const char *text;
        uint32_t mhz;
    } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2599.998\ncache size\t: 1 KB\n", 2599},
        {"cpu MHz : 800.000", 800},
        {"processor : 0\nmodel name : x\n", 0},
        {"cpu MHz\n: 12\n", 0},
        {"cpu MHz : -5\n", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseCpuinfoMhz(c.text), c.mhz) << (c.text ? c.text : "(null)");
}

TEST(SystemInfo, ThisHost)
{
    // A null pointer is passed first, and the call must simply return.
    getSystemInfo(nullptr);
    SystemInfo info;
    getSystemInfo(&info);
    EXPECT_EQ(info.osCode, (uint32_t)SYSTEM_OS_LINUX);
    EXPECT_STREQ(info.osName, "Linux");
    EXPECT_GT(info.processorCount, 0u);
    EXPECT_GT(info.physicalMemoryKb, 0u);
    EXPECT_NE(info.features & CPU_FEATURE_SSE2, 0u);
    EXPECT_GT(strlen(info.vendorName), 0u);
    // The names are the tables' rows for the codes found.
    EXPECT_STREQ(info.familyName, getFamilyName((int)info.familyCode));
    EXPECT_STREQ(info.vendorName, getVendorName((int)info.vendorCode));
    EXPECT_STREQ(info.modelName, getModelName((int)info.modelCode));
    SystemInfo again;
    getSystemInfo(&again);
    // Two calls must fill identical structs; memcmp compares every byte.
    EXPECT_EQ(memcmp(&info, &again, sizeof(info)), 0);
    uint32_t measured = measureCpuMhz();
    EXPECT_GT(measured, 50u);
    EXPECT_LT(measured, 100000u);
}

} // namespace
