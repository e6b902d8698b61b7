// Archive builders: create an empty archive with free slots, add the files
// of a folder or single files (version 259 in LZO1X-1 blocks where that
// pays, version 258 raw), and append a finished archive to a program file.
// They need the file system initialised: a new archive's capacity is its
// directory-entry count, and they work in its window and block buffer.
// Results only; nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>

struct DirRecord;

// Creates name (given the extension ".data" unless it has it) holding a
// header and count free entries; a count outside 0..directory entries
// takes the directory-entry count. 1, or 0 when it cannot be created.
int packCreate(const char *name, int count);
int packCreateRaw(const char *name, int count);

// Mode 0 adds the files of the folder source, mode 1 the single file
// source. Returns what packAddDirectory / packAddFile return.
int packAddFiles(int mode, const char *source, const char *archivePath);
int packAddFilesRaw(int mode, const char *source, const char *archivePath);

// Adds every file of folder (not its subfolders, not "*.data" files) in
// sorted order until the table is full; the number of files added. A
// relative archive path is taken from the current directory, which is the
// same again afterwards.
int packAddDirectory(const char *folder, const char *archivePath);
int packAddDirectoryRaw(const char *folder, const char *archivePath);
// The per-entry step of the walk: 1 to go on, 0 when the table is full.
int packAddFileCallback(const char *name, const DirRecord *record);
int packAddFileCallbackRaw(const char *name, const DirRecord *record);
// Adds one file under its base name; 1, or 0 when the archive or the file
// cannot be opened, the folder not entered or the table is full.
int packAddFile(const char *path, const char *archivePath);
int packAddFileRaw(const char *path, const char *archivePath);

// Seals a finished archive: appends the record of its length and CRC-32
// that a mount checks (fs/archive.h). Adding files to a sealed archive
// takes its seal off again. 1, or 0 when it cannot be read or written.
int packSeal(const char *archivePath);

// Appends the bytes of source to the end of target; the number appended,
// 0 when either cannot be opened.
int appendFile(const char *targetPath, const char *sourcePath);

// The block compressor, LZO1X-1 unless a test puts another in (NULL puts
// LZO1X-1 back). Same contract as lzo1x_1_compress.
using PackCompressFn = int (*)(const uint8_t *source, size_t sourceLength, uint8_t *destination,
                               size_t *destinationLength, void *workMemory);
void packSetCompressor(PackCompressFn fn);
