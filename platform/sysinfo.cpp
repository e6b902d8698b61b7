// System identification: the name tables and the decoding of probe values.
#include "platform/sysinfo.h"

#include <cstdio>
#include <cstring>

// Name tables; the model names hold the Latin-1 micro sign (0xB5).
static const char familyNames[23][31] = {
    "8086", // 0
    "80186", // 1
    "80286", // 2
    "80386", // 3
    "80486", // 4
    "80586", // 5
    "80686", // 6
    "Intel embedded", // 7
    "MIPS32", // 8
    "MIPS64", // 9
    "68K", // 10
    "PPC", // 11
    "ALPHA", // 12
    "ARM", // 13
    "STRONGARM", // 14
    "", // 15
    "SH1", // 16
    "SH2", // 17
    "SHDSP", // 18
    "SH3DSP", // 19
    "SH3", // 20
    "SH4", // 21
    "Unknown processor class", // 22
};

// Indexed by vendorCode; row 9 is the fallback that identifySystem clamps out-of-range codes to.
static const char vendorNames[10][31] = {
    "DEC ALPHA", // 0
    "Intel", // 1
    "AMD", // 2
    "Intel clone", // 3
    "Motorola", // 4
    "IBM PowerPC", // 5
    "Acorn", // 6
    "MIPS", // 7
    "Hitachi", // 8
    "Unknown processor family", // 9
};

// Indexed by osCode; identifySystem maps any code at or beyond SYSTEM_ENVIRONMENT_COUNT to row 41.
static const char environmentNames[42][95] = {
    "Unknown Windows version", // 0
    "DOS", // 1
    "Windows95", // 2
    "Windows95 OSR2", // 3
    "Windows98", // 4
    "Windows98 SE", // 5
    "WindowsNT3.x", // 6
    "WindowsNT4", // 7
    "Windows Millenium", // 8
    "", // 9
    "Windows 2000", // 10
    "WindowsNT 2000 pro", // 11
    "WindowsXP", // 12
    "Windows Vista", // 13
    "Linux", // 14
    "FreeBSD", // 15
    "OpenBSD", // 16
    "NetBSD", // 17
    "Irix", // 18
    "HPUX", // 19
    "SunOS", // 20
    "AIX", // 21
    "OSF", // 22
    "Ubuntu", // 23
    "Knoppix", // 24
    "Gentoo", // 25
    "Mandriva", // 26
    "Suse", // 27
    "Redhat", // 28
    "Debian", // 29
    "Unknown UNIX environment", // 30
    "OS2 WARP", // 31
    "MacOS X", // 32
    "BeOS", // 33
    "VMS", // 34
    "Acorn RISC", // 35
    "Sony PLAYSTATION2", // 36
    "Sony PSP", // 37
    "Nintendo GameCube", // 38
    "Nintendo WII", // 39
    "Nintendo DS", // 40
    "Unknown environment", // 41
};

// Indexed by modelCode; row 174 is the clamp target, and rows 35, 41 and 84 hold empty names that
// are still returned as such.
static const char modelNames[175][95] = {
    "8086", // 0
    "80186", // 1
    "80286", // 2
    "80386", // 3
    "Unknown i486", // 4
    "i486 DX", // 5
    "i486 DX-50", // 6
    "i486 SX", // 7
    "i486 DX2 with i487 numeric coprocessor", // 8
    "i486 SL", // 9
    "i486 SX2", // 10
    "i486 write-back enhanced DX2", // 11
    "i486 DX4", // 12
    "i486 write-back enhanced DX4", // 13
    "Unknown Pentium", // 14
    "Pentium (P5 A-Step core)", // 15
    "Pentium 60/66 (P5)", // 16
    "Pentium 75-200 (P54C)", // 17
    "Pentium for 486 system (P24T Overdrive)", // 18
    "Pentium MMX (P55C)", // 19
    "Pentium (P54C)", // 20
    "Pentium MMX (P55C), 0.25 \xB5m", // 21
    "Unknown PentiumIII", // 22
    "Pentium Pro (P6 A-Step)", // 23
    "Pentium Pro (P6)", // 24
    "Pentium II Model 3, 0.28 \xB5m", // 25
    "Pentium II Model 5/Xeon/Celeron, 0.25 \xB5m", // 26
    "Pentium II - internal L2 cache", // 27
    "Pentium III/Pentium III Xeon - external L2 cache, 0.25 \xB5m", // 28
    "Celeron (0.18 \xB5m process) with internal L2 cache", // 29
    "Pentium III (0.18 \xB5m process) with internal L2 cache", // 30
    "Pentium III Xeon (0.18 \xB5m process) with internal L2 cache", // 31
    "Celeron (Tualatin core, 0.13 \xB5m process) with internal L2 cache", // 32
    "Pentium III (Tualatin core, 0.13 \xB5m process) with internal L2 cache", // 33
    "Celeron mobile (Tualatin core, 0.13 \xB5m process) with internal L2 cache", // 34
    "", // 35
    "Pentium 4 Willamette (A-Step)", // 36
    "Pentium 4 Willamette Xeon (A-Step)", // 37
    "Pentium 4 Willamette", // 38
    "Pentium 4 Willamette Xeon", // 39
    "Pentium 4 Northwood", // 40
    "", // 41
    "Pentium 4 SmithField", // 42
    "Pentium 4 Presler", // 43
    "Pentium M", // 44
    "Core Duo", // 45
    "Core2 Duo", // 46
    "Core2 Merom", // 47
    "Core2 Penryn", // 48
    "Unknown Core2", // 49
    "Merced (IA-64)", // 50
    "McKinley (IA-64)", // 51
    "Atom", // 52
    "80486 DX2", // 53
    "80486 write-back enhanced DX2", // 54
    "80486 DX4", // 55
    "80486 write-back enhanced DX4", // 56
    "5x86", // 57
    "5x86 write-back enhanced", // 58
    "K5 SSA5 (PR75, PR90, PR100)", // 59
    "K5 5k86 (PR120, PR133)", // 60
    "K5 5k86 (PR166)", // 61
    "K5 5k86 (PR200)", // 62
    "K6 (0.30 \xB5m)", // 63
    "K6 (0.25 \xB5m)", // 64
    "K6-2", // 65
    "K6-III", // 66
    "K6-2+ or K6-III+ (0.18 \xB5m)", // 67
    "Unknown K5 or K6 model", // 68
    "Athlon (0.25 \xB5m)", // 69
    "Athlon (0.18 \xB5m)", // 70
    "Duron (Spitfire core)", // 71
    "Athlon (Thunderbird core)", // 72
    "Athlon MP/Mobile Athlon (Palomino core)", // 73
    "Duron (Morgan core)", // 74
    "Athlon (Thoroughbred core)", // 75
    "AthlonXP", // 76
    "Unknown K7 model", // 77
    "Athlon64", // 78
    "Turion64", // 79
    "Athlon64X2", // 80
    "Athlon64Fx", // 81
    "Opteron", // 82
    "Sempron", // 83
    "", // 84
    "Unknown model", // 85
    "SH7020 26MIPS 32-bit RISC", // 86
    "SH7021 26MIPS 32-bit RISC", // 87
    "SH7032 26MIPS 32-bit RISC", // 88
    "SH7034 26MIPS 32-bit RISC", // 89
    "SH7011 43MIPS 32-bit RISC", // 90
    "SH7014 43MIPS 32-bit RISC", // 91
    "SH7016 43MIPS 32-bit RISC", // 92
    "SH7017 43MIPS 32-bit RISC", // 93
    "SH7040 43MIPS 32-bit RISC", // 94
    "SH7041 43MIPS 32-bit RISC", // 95
    "SH7042A 43MIPS 32-bit RISC", // 96
    "SH7043A 43MIPS 32-bit RISC", // 97
    "SH7044 43MIPS with 56KB (5V) programmable Flash memory - 32-bit RISC", // 98
    "SH7044 43MIPS with 56KB (5V) programmable Flash memory - 32-bit RISC", // 99
    "SH7050 43MIPS 32-bit RISC", // 100
    "SH7051 43MIPS 32-bit RISC", // 101
    "SH7053 43MIPS 32-bit RISC", // 102
    "SH7054 43MIPS 32-bit RISC", // 103
    "SH7055 43MIPS with 512KB of on-chip Flash memory - 32-bit RISC", // 104
    "SH7604 43MIPS with a Bus State Controller (BSC) - 32-bit RISC", // 105
    "SH7410 87MIPS with 16-bit integer DSP unit - 32-bit RISC", // 106
    "SH7612 87MIPS with 16-bit integer DSP unit - 32-bit RISC", // 107
    "SH7615 87MIPS with 16-bit integer DSP unit - 32-bit RISC", // 108
    "SH7622 87MIPS with 16-bit DSP, on-chip USB - 32-bit RISC", // 109
    "SH7065 87MIPS with 16-bit DSP, 256KB of on-chip Flash - 32-bit RISC", // 110
    "SH7729 173MIPS with DSP, 16K X/Y RAM, 16K of cache, BSC - 32-bit RISC", // 111
    "SH7707 173MIPS with MMU, BSC - 32-bit RISC", // 112
    "SH7708 173MIPS with MMU, BSC - 32-bit RISC", // 113
    "SH7709 173MIPS with MMU, BSC - 32-bit RISC", // 114
    "SH7709A 173MIPS with MMU, BSC - 32-bit RISC", // 115
    "SH7718 173MIPS with MMU, BSC - 32-bit RISC", // 116
    "SH7750 360MIPS 32-bit RISC", // 117
    "R2000 - 32-bit RISC", // 118
    "R3000 - 32-bit RISC", // 119
    "R3081 - 32-bit RISC", // 120
    "R3910 - 32-bit RISC", // 121
    "R4000 - 32-bit RISC", // 122
    "R4000PC - 32-bit RISC", // 123
    "R4101 - 32-bit RISC", // 124
    "R4300 - 32-bit RISC", // 125
    "R4400PC - 32-bit RISC", // 126
    "R4600 - 32-bit RISC", // 127
    "R4700 - 32-bit RISC", // 128
    "R5000 - 64-bit RISC", // 129
    "R5230 - 64-bit RISC", // 130
    "R5260 - 64-bit RISC", // 131
    "R5900 - 64-bit RISC", // 132
    "R6000 - 64-bit RISC", // 133
    "R7000 - 64-bit RISC", // 134
    "R8000 - 64-bit RISC", // 135
    "R9000 - 64-bit RISC", // 136
    "R10000 - 64-bit RISC", // 137
    "R14000 - 64-bit RISC", // 138
    "601 32-bit RISC", // 139
    "602 32-bit RISC", // 140
    "603 32-bit RISC", // 141
    "604 32-bit RISC", // 142
    "603e 32-bit RISC", // 143
    "604e 32-bit RISC", // 144
    "620 32-bit RISC", // 145
    "740 32-bit RISC", // 146
    "750 32-bit RISC", // 147
    "750CX 32-bit RISC", // 148
    "750FX 32-bit RISC", // 149
    "iStrongARM110 - 32-bit RISC", // 150
    "iStrongARM1100 - 32-bit RISC", // 151
    "iStrongARM1110 - 32-bit RISC", // 152
    "iStrongARM1111 - 32-bit RISC", // 153
    "ARM7TDMI with Integer core - 32-bit RISC", // 154
    "ARM7EJ with DSP and Java acceleration - 32-bit RISC", // 155
    "ARM720 with MMU - 32-bit RISC", // 156
    "ARM820 32-bit RISC", // 157
    "ARM920 32-bit RISC", // 158
    "ARM922 32-bit RISC", // 159
    "ARM926EJ with Java acceleration 32-bit RISC", // 160
    "ARM946E 32-bit RISC", // 161
    "ARM966E 32-bit RISC", // 162
    "ARM940 32-bit RISC", // 163
    "ARM1020 with DSP, MMU 32-bit RISC", // 164
    "ARM1022 with DSP, MMU 32-bit RISC", // 165
    "21064 64-bit RISC", // 166
    "21066 64-bit RISC", // 167
    "21164 64-bit RISC", // 168
    "68000", // 169
    "68020", // 170
    "68030", // 171
    "68040", // 172
    "68060", // 173
    "Unknown model", // 174
};

// Zero-initialized as a static, so filled starts at 0 and the first getSystemInfo call probes the
// host.
struct SystemInfoState {
    int filled;
    SystemInfo info;
};

static SystemInfoState systemInfoState;

// The cast makes a negative code a huge unsigned value, so one comparison rejects both ends; for
// example -1 becomes 0xFFFFFFFF and gives null.
const char *getFamilyName(int code)
{
    return (unsigned)code < SYSTEM_FAMILY_COUNT ? familyNames[code] : nullptr;
}

const char *getVendorName(int code)
{
    return (unsigned)code < SYSTEM_VENDOR_COUNT ? vendorNames[code] : nullptr;
}

const char *getEnvironmentName(int code)
{
    return (unsigned)code < SYSTEM_ENVIRONMENT_COUNT ? environmentNames[code] : nullptr;
}

const char *getModelName(int code)
{
    return (unsigned)code < SYSTEM_MODEL_COUNT ? modelNames[code] : nullptr;
}

// Extracts count bits starting at bit first; count must stay below 32, and the callers here use 4
// and 8. Example: bits(0x6F6, 4, 4) = 0xF.
static uint32_t bits(uint32_t value, int first, int count)
{
    return (value >> first) & ((1u << count) - 1u);
}

// Maps a family code and the CPUID signature to a modelNames row, going by the family, then the
// model nibble, then the brand index.
uint32_t intelModelCode(uint32_t familyCode, const SystemProbe *probe)
{
    // Families 0 to 3 map to the model rows of the same names, "8086" through "80386".
    if (familyCode <= 3)
        return familyCode;
    // Any family outside 4, 5, 6, 7 and 15 gives 174, "Unknown model".
    if (familyCode != 4 && familyCode != 5 && familyCode != 6 && familyCode != 7 && familyCode != 15)
        return 174;
    // Without CPUID, families 4, 5, 6 and 15 give 4, "Unknown i486". Family 7 still reaches the
    // switch and returns 50.
    if (familyCode != 7 && !probe->cpuidPresent)
        return 4;
    uint32_t eax = probe->leaf1Eax;
    // The model is bits 4..7 of the signature, the extended model bits 16..19 and the extended
    // family bits 20..27. The brand index is the low four bits of EBX.
    uint32_t model = bits(eax, 4, 4);
    uint32_t extendedModel = bits(eax, 16, 4);
    uint32_t extendedFamily = bits(eax, 20, 8);
    uint32_t brand = bits(probe->leaf1Ebx, 0, 4);
    switch (familyCode) {
    case 4: {
        static const uint8_t codes[10] = {5, 6, 7, 8, 9, 10, 4, 11, 12, 13};
        // Example: model 3 gives codes[3] = 8, "i486 DX2 with i487 numeric coprocessor"; model 6
        // or any model above 9 gives 4, "Unknown i486".
        return model <= 9 ? codes[model] : 4;
    }
    case 5: {
        static const uint8_t codes[9] = {15, 16, 17, 18, 19, 14, 14, 20, 21};
        // Example: model 2 gives 17, "Pentium 75-200 (P54C)"; models 5 and 6 and any model above 8
        // give 14, "Unknown Pentium".
        return model <= 8 ? codes[model] : 14;
    }
    case 6:
        // A non-zero extended family skips the model nibble: extended model 1 (low three bits)
        // gives 49, and anything else gives 50.
        if (extendedFamily != 0)
            return (extendedModel & 7) == 1 ? 49 : 50;
        switch (model) {
        case 0:
            return 23;
        case 1:
            return 24;
        case 3:
            return 25;
        case 5:
            return 26;
        case 6:
            // Brand 0 or 3 picks row 29; any other brand picks 27.
            return (brand == 0 || brand == 3) ? 29 : 27;
        case 7:
            return (extendedModel & 7) == 1 ? 49 : 28;
        case 8:
        case 10:
            // Brand 1 gives 29, 2 gives 28, 3 gives 31, and any other brand gives 22, "Unknown
            // PentiumIII".
            return brand == 1 ? 29 : brand == 2 ? 28 : brand == 3 ? 31 : 22;
        case 9:
        case 13:
            return 44;
        case 11:
            // Brand 3 gives 32, 4 gives 33, 7 gives 34, and any other brand gives 22.
            return brand == 3 ? 32 : brand == 4 ? 33 : brand == 7 ? 34 : 22;
        case 14:
            return 45;
        case 15:
            // Example: signature 0x000006F6 has family 6, model 15 and zero extended fields, so it
            // gives 46, "Core2 Duo".
            return 46;
        default:
            return 22;
        }
    case 7:
        return 50;
    default: // 15
        // Bits 16..23 take the extended model and the low nibble of the extended family together.
        // A value of 1 gives 51, and any other non-zero value gives 14.
        if (bits(eax, 16, 8) != 0)
            return bits(eax, 16, 8) == 1 ? 51 : 14;
        switch (model) {
        case 0:
            return brand == 8 ? 36 : 37;
        case 1:
            return brand == 8 ? 38 : 39;
        case 2:
            // Example: signature 0x00000F29 is model 2, so brand 8 or 9 gives 40, "Pentium 4
            // Northwood"; brand 10 gives 41, an empty row.
            return (brand == 8 || brand == 9) ? 40 : 41;
        case 3:
            return 29;
        case 4:
        case 6:
            return 42;
        default:
            return 35;
        }
    }
}

// Uses only the base family bits 8..11 and the model bits 4..7, with no extended fields and no
// brand index.
uint32_t amdModelCode(const SystemProbe *probe)
{
    // Without CPUID the result is 4, which isUnknownModel counts as unknown.
    if (!probe->cpuidPresent)
        return 4;
    uint32_t family = bits(probe->leaf1Eax, 8, 4);
    uint32_t model = bits(probe->leaf1Eax, 4, 4);
    switch (family) {
    case 4:
        switch (model) {
        case 3:
            return 53;
        case 7:
            return 54;
        case 8:
            return 55;
        case 9:
            return 56;
        case 14:
            return 57;
        case 15:
            return 58;
        default:
            return 4;
        }
    case 5: {
        static const uint8_t codes[10] = {59, 60, 61, 62, 68, 68, 63, 64, 65, 66};
        // Model 13 is tested before the table, which covers only models 0 to 9. Models 4 and 5,
        // and any model above 9, give 68.
        if (model == 13)
            return 67;
        return model <= 9 ? codes[model] : 68;
    }
    case 6: {
        // Models 0, 5 and 9, and any model above 10, give 77, "Unknown K7 model". Example: model
        // 10 gives 76, "AthlonXP".
        static const uint8_t codes[11] = {77, 69, 70, 71, 72, 77, 73, 74, 75, 77, 76};
        return model <= 10 ? codes[model] : 77;
    }
    case 15:
        // Example: signature 0x00000F48 is family 15, model 4, giving 78, "Athlon64".
        if (model == 4 || model == 8 || model == 9)
            return 78;
        if (model == 5)
            return 80;
        if (model == 10 || model == 11)
            return 79;
        if (model >= 12)
            return 82;
        // Models 0 to 3, 6 and 7 land here on 84, an empty row.
        return 84;
    default:
        return 85;
    }
}

// The system-information table: vendor, family and model from the host's
// processor record; always takes its processor count.
static void applySystemTable(SystemInfo *info, const SystemProbe *probe)
{
    // Called only on the clone path of identifySystem, and it overwrites vendorCode and sometimes
    // familyCode. An arm that sets no model leaves modelCode as it was for isUnknownModel to
    // judge.
    info->processorCount = probe->processorCount;
    uint32_t level = probe->level;
    uint32_t revision = probe->revision;
    switch (probe->architecture) {
    case CPU_ARCH_UNKNOWN:
        info->vendorCode = 9;
        break;
    case CPU_ARCH_INTEL:
    case CPU_ARCH_IA64:
    case CPU_ARCH_AMD64:
    case CPU_ARCH_IA32_ON_WIN64:
        info->vendorCode = 1;
        // Level 3 or 4 names a model row directly; levels 5 and 6 give 14, "Unknown Pentium", so
        // identifySystem goes on to the Intel table.
        if (level >= 3 && level <= 6)
            info->familyCode = level;
        if (level == 3 || level == 4)
            info->modelCode = level;
        else if (level == 5 || level == 6)
            info->modelCode = 14;
        break;
    case CPU_ARCH_MIPS: {
        info->vendorCode = 7;
        // Example: level 5 gives family 9, "MIPS64", and codes[5] = 129, "R5000 - 64-bit RISC";
        // levels outside 2 to 8 set no model.
        info->familyCode = level > 4 ? 9 : 8;
        static const uint16_t codes[9] = {0, 0, 118, 119, 122, 129, 133, 134, 135};
        if (level >= 2 && level <= 8)
            info->modelCode = codes[level];
        break;
    }
    case CPU_ARCH_ALPHA:
    case CPU_ARCH_ALPHA64:
        info->vendorCode = 0;
        info->familyCode = 12;
        // Only these three levels name a model; any other level keeps family 12 without a model.
        if (level == 21064)
            info->modelCode = 166;
        else if (level == 21066)
            info->modelCode = 167;
        else if (level == 21164)
            info->modelCode = 168;
        break;
    case CPU_ARCH_PPC:
        info->vendorCode = 5;
        info->familyCode = 11;
        // Levels not listed keep family 11 without setting a model.
        switch (level) {
        case 1:
            info->modelCode = 139;
            break;
        case 3:
            info->modelCode = 141;
            break;
        case 4:
            info->modelCode = 142;
            break;
        case 6:
            info->modelCode = 143;
            break;
        case 9:
            info->modelCode = 144;
            break;
        case 20:
            info->modelCode = 145;
            break;
        default:
            break;
        }
        break;
    case CPU_ARCH_SHX:
        info->vendorCode = 8;
        // Revisions other than these set neither family nor model; only the vendor changes.
        if (revision == 10004) {
            info->familyCode = 19;
            info->modelCode = 111;
        } else if (revision == 103 || revision == 10003) {
            info->familyCode = 20;
            info->modelCode = 112;
        } else if (revision == 104 || revision == 10005) {
            info->familyCode = 21;
            info->modelCode = 117;
        }
        break;
    case CPU_ARCH_ARM:
        info->vendorCode = 6;
        // Revision 2577 alone selects family 14 and model 174; every other ARM revision gets
        // family 13.
        info->familyCode = revision == 2577 ? 14 : 13;
        if (revision == 1824)
            info->modelCode = 156;
        else if (revision == 2080)
            info->modelCode = 157;
        else if (revision == 2336)
            info->modelCode = 158;
        else if (revision == 2577)
            info->modelCode = 174;
        break;
    default:
        break;
    }
}

// Only rows 14 and 4 count as unknown here; the other "Unknown" rows, such as 22, 49, 68, 77, 85
// and 174, end the search.
static int isUnknownModel(uint32_t code)
{
    return code == 14 || code == 4;
}

// A null name gives an empty string, and snprintf always terminates within capacity.
static void copyTableName(char *to, size_t capacity, const char *name)
{
    snprintf(to, capacity, "%s", name ? name : "");
}

// Memory in KB for the 32-bit fields; beyond 4 TB the field stays full.
static uint32_t memoryKb(uint64_t bytes)
{
    // Example: 8589934592 bytes shift to 8388608 KB; the clamp applies only above 0xFFFFFFFF KB.
    uint64_t kb = bytes >> 10;
    return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)kb;
}

void identifySystem(SystemInfo *out, const SystemProbe *probe)
{
    // With a null argument nothing is written, so out keeps its earlier contents.
    if (!out || !probe)
        return;
    SystemInfo info;
    // Zeroing first means any code not assigned below reads as row 0.
    memset(&info, 0, sizeof(info));
    // An out-of-range system code becomes 41, "Unknown environment".
    info.osCode = probe->osCode < SYSTEM_ENVIRONMENT_COUNT ? probe->osCode : 41;
    info.physicalMemoryKb = memoryKb(probe->totalMemoryBytes);
    info.availableMemoryKb = memoryKb(probe->availableMemoryBytes);

    // Family; the vendor test leaves a sticky not-Intel flag.
    int notIntel = 0;
    if (probe->cpuidPresent) {
        // Compares exactly the twelve vendor characters, so the terminator in vendorId plays no
        // part.
        notIntel = memcmp(probe->vendorId, "GenuineIntel", 12) != 0;
        uint32_t family = bits(probe->leaf1Eax, 8, 4);
        // Any other base family leaves familyCode at 0 from the memset.
        if (family == 4 || family == 5 || family == 6 || family == 7 || family == 15)
            info.familyCode = family;
    } else {
        // The legacy tests supply both the family and the clone mark directly.
        notIntel = probe->legacyClone != 0;
        info.familyCode = probe->legacyFamily;
    }

    // Feature bits are read only with CPUID, so a legacy processor has no features and, when
    // marked a clone, gets vendor 3.
    if (probe->cpuidPresent) {
        uint32_t edx = probe->leaf1Edx;
        if (edx & (1u << 0))
            info.features |= CPU_FEATURE_FPU;
        if (edx & (1u << 23))
            info.features |= CPU_FEATURE_MMX;
        if (edx & (1u << 25))
            info.features |= CPU_FEATURE_SSE;
        if (probe->extLeaf1Edx & (1u << 31))
            info.features |= CPU_FEATURE_3DNOW;
        if (edx & (1u << 4))
            info.features |= CPU_FEATURE_RDTSC;
        if (edx & (1u << 30))
            info.features |= CPU_FEATURE_IA64;
        if (edx & (1u << 26))
            info.features |= CPU_FEATURE_SSE2;
    }

    if (notIntel)
        info.vendorCode = (info.features & CPU_FEATURE_3DNOW) ? 2 : 3;
    else
        info.vendorCode = 1;

    switch (info.vendorCode) {
    case 1:
        info.modelCode = intelModelCode(info.familyCode, probe);
        break;
    case 2:
        info.modelCode = amdModelCode(probe);
        break;
    case 3:
        // A clone: the system's own record first, then the Intel table, then
        // the AMD table while the model is still unknown.
        // A model the system's record names (MIPS, Alpha ...) keeps its vendor.
        applySystemTable(&info, probe);
        // Example: an Intel-architecture record at level 5 leaves model 14, so the Intel table
        // runs. If it names a model the vendor becomes 1; otherwise the AMD table decides between
        // 2 and 3.
        if (isUnknownModel(info.modelCode)) {
            info.modelCode = intelModelCode(info.familyCode, probe);
            if (!isUnknownModel(info.modelCode)) {
                info.vendorCode = 1;
            } else {
                info.modelCode = amdModelCode(probe);
                info.vendorCode = isUnknownModel(info.modelCode) ? 3 : 2;
            }
        }
        break;
    default:
        info.modelCode = 174;
        break;
    }
    info.reserved = 0;

    // The recorded clock wins. The measurement runs only when none is recorded, the time-stamp
    // counter is present and a measuring function is supplied.
    info.mhz = probe->recordedMhz;
    if (info.mhz == 0 && (info.features & CPU_FEATURE_RDTSC) && probe->measureMhz)
        info.mhz = probe->measureMhz();

    // Set here for every vendor path, not only the clone path that runs applySystemTable.
    info.processorCount = probe->processorCount;

    // These clamps keep the table lookups below in range. For example, a legacy family above 22
    // becomes 22, "Unknown processor class".
    if (info.familyCode >= SYSTEM_FAMILY_COUNT)
        info.familyCode = 22;
    if (info.vendorCode >= SYSTEM_VENDOR_COUNT)
        info.vendorCode = 9;
    if (info.modelCode >= SYSTEM_MODEL_COUNT)
        info.modelCode = 174;
    copyTableName(info.familyName, sizeof(info.familyName), familyNames[info.familyCode]);
    copyTableName(info.vendorName, sizeof(info.vendorName), vendorNames[info.vendorCode]);
    copyTableName(info.modelName, sizeof(info.modelName), modelNames[info.modelCode]);
    // osName holds 31 bytes while environment rows are 95 wide; snprintf cuts any longer name to
    // 30 characters plus the terminator.
    copyTableName(info.osName, sizeof(info.osName), environmentNames[info.osCode]);
    *out = info;
}

// Probing and identification run only on the first call with a non-null out. Later calls copy the
// stored record, so changes such as available memory are not seen again.
void getSystemInfo(SystemInfo *out)
{
    if (!out)
        return;
    if (!systemInfoState.filled) {
        SystemProbe probe;
        probeHostSystem(&probe);
        identifySystem(&systemInfoState.info, &probe);
        // filled is set only after the record is written, so the flag never marks an empty record
        // as done.
        systemInfoState.filled = 1;
    }
    *out = systemInfoState.info;
}
