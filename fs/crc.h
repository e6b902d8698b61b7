// CRC-32 and CRC-16 checks: the archive member hash, the high-score file
// check and the name hash of console commands, controllers and slots.
// Both run most significant bit first from 0 with no final inversion;
// stored data depends on the exact tables, so neither may change.
#pragma once

#include <cstdint>

// Builds the CRC-32 table (polynomial 0x04C11DB7). Safe to call again.
void crcInit();

// Fills a 256-entry table for the CRC-32 polynomial.
void crc32BuildTable(uint32_t *table);

// Continues a CRC-32 over length bytes; length <= 0 returns value unchanged.
uint32_t crc32Update(uint32_t value, const void *data, int32_t length);
uint32_t crc32Compute(uint32_t value, const void *data, int32_t length);

// CRC-16/XMODEM of count bytes (count first). A count of 0 gives 0.
int crc16(int count, const void *data);

// The same check over count 16-bit words, each fed low byte first.
int crc16Words(int count, const uint16_t *words);

// The name hash: CRC-16 of the characters of a zero-terminated name.
uint16_t nameHash(const char *name);
