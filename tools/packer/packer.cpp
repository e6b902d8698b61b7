// packer: packs a data folder (with its subfolders; the archive is one flat
// namespace of base names) into a data archive, seals it with its CRC-32
// (which the game checks when it mounts the archive), reads every member
// back to check it, and appends the archive to a program file.
//
//   packer [--raw] [--slots N] ARCHIVE FOLDER [PROGRAM [OUTPUT]]
//
// With PROGRAM the archive is appended to OUTPUT, a fresh copy of PROGRAM,
// or to PROGRAM itself when no OUTPUT is given. A program that already
// holds an archive is refused, since the first archive found would win.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fs/archive.h"
#include "fs/archive_builder.h"
#include "fs/filename.h"
#include "fs/filesystem.h"

namespace {

namespace stdfs = std::filesystem;

// slots bounds the number of files the archive takes; parseOptions accepts 1 to 1000000.
struct Options {
    bool raw = false;
    int slots = 1024;
    std::string archive;
    std::string folder;
    std::string program;
    std::string output;
};

// baseName is the key inside the flat archive; path is where verify compares the bytes.
struct PackedFile {
    std::string baseName;
    stdfs::path path;
};

void usage()
{
    std::fprintf(stderr, "usage: packer [--raw] [--slots N] ARCHIVE FOLDER [PROGRAM [OUTPUT]]\n");
}

// "--slots" without a value falls into the '-' branch and fails, while a lone "-" counts as
// positional. Two to four positionals are needed, and an ARCHIVE name without ".data" gets it
// added: "pak" becomes "pak.data".
bool parseOptions(int argc, char **argv, Options *options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--raw") {
            options->raw = true;
        } else if (arg == "--slots" && i + 1 < argc) {
            char *end = nullptr;
            long slots = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || slots < 1 || slots > 1000000)
                return false;
            options->slots = static_cast<int>(slots);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 2 || positional.size() > 4)
        return false;
    options->archive = positional[0];
    options->folder = positional[1];
    if (positional.size() > 2)
        options->program = positional[2];
    if (positional.size() > 3)
        options->output = positional[3];
    if (!hasFileExtension(getFileName(options->archive.c_str()), ".data")) {
        // Eight spare bytes leave room for ".data" and the terminator.
        std::vector<char> path(options->archive.size() + 8);
        std::snprintf(path.data(), path.size(), "%s", options->archive.c_str());
        setFileExtension(path.data(), ".data", path.size());
        options->archive = path.data();
    }
    return true;
}

bool initFileSystem(const Options &options, std::vector<unsigned char> *block)
{
    // The entry count never drops below 1024, even when fewer slots are asked for.
    int entries = std::max(1024, options.slots);
    ZnFsConfig config{entries, 1, options.slots, 0, 95, 0, nullptr};
    if (!znFsComputeSize(&config))
        return false;
    // The vector owns the file system's memory, so pack keeps block alive for as long as it uses
    // archives.
    block->assign(static_cast<size_t>(config.memorySize), 0);
    config.memoryBlock = block->data();
    // Only a return of 1 from znFsInit counts as success.
    return znFsInit(&config) == 1;
}

// Folders in a stable order: the folder itself, then its subfolders sorted.
std::vector<stdfs::path> foldersOf(const stdfs::path &root)
{
    std::vector<stdfs::path> folders{root};
    std::error_code ec;
    // An error ends the walk quietly with the folders found so far.
    for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec))
            folders.push_back(it->path());
    // Sorting from the second element keeps root first; this order decides which duplicate base
    // name wins in pack.
    std::sort(folders.begin() + 1, folders.end());
    return folders;
}

// The files of folder that the builder takes, warning about the others.
std::vector<PackedFile> filesOf(const stdfs::path &folder)
{
    std::vector<PackedFile> files;
    std::error_code ec;
    for (const auto &entry : stdfs::directory_iterator(folder, ec)) {
        // Only regular files are taken, and subfolders are walked separately through foldersOf.
        if (!entry.is_regular_file(ec))
            continue;
        std::string name = entry.path().filename().string();
        // Existing archives are left out of the new one.
        if (hasFileExtension(name.c_str(), ".data")) {
            std::fprintf(stderr, "packer: warning: skipping %s (archives are not packed)\n", entry.path().c_str());
            continue;
        }
        // The name and its terminator fill at most the 95-byte name buffer.
        if (name.size() >= static_cast<size_t>(ARCHIVE_NAME_BUFFER)) {
            std::fprintf(stderr,
                         "packer: warning: skipping %s (its name has %zu characters; an archive holds names of at "
                         "most %d)\n",
                         entry.path().c_str(), name.size(), ARCHIVE_NAME_BUFFER - 1);
            continue;
        }
        files.push_back({name, entry.path()});
    }
    return files;
}

// One byte more than expected is read, so a longer file on disk gives n > size and fails; an empty
// expected file matches only an empty disk file.
bool sameBytes(const stdfs::path &path, const std::vector<unsigned char> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::vector<unsigned char> disk(bytes.size() + 1);
    size_t n = std::fread(disk.data(), 1, disk.size(), f);
    std::fclose(f);
    return n == bytes.size() && std::equal(bytes.begin(), bytes.end(), disk.begin());
}

// Mounts path and reads every file back through the archive.
bool verify(const char *path, const std::vector<PackedFile> &files)
{
    // Anything mounted earlier is dropped so only this archive answers opens.
    znUnmountArchives();
    if (!znMountArchive(path)) {
        // An empty mount-error string means no archive was found at all, rather than a damaged
        // one.
        if (znArchiveMountError()[0] != '\0')
            std::fprintf(stderr, "packer: %s: the archive is damaged: %s\n", path, znArchiveMountError());
        else
            std::fprintf(stderr, "packer: %s: no archive found\n", path);
        return false;
    }
    bool ok = true;
    for (const PackedFile &file : files) {
        ZnFile *f = znFileOpen(file.baseName.c_str());
        std::vector<unsigned char> bytes;
        if (f != nullptr) {
            bytes.resize(static_cast<size_t>(znFileSize(f)));
            // A failed read clears bytes, so the comparison fails unless the file on disk is
            // empty.
            if (!bytes.empty() && znFileRead(bytes.data(), 1, static_cast<int>(bytes.size()), f) == 0)
                bytes.clear();
            znFileClose(f);
        }
        if (f == nullptr || !sameBytes(file.path, bytes)) {
            std::fprintf(stderr, "packer: %s: member %s does not read back\n", path, file.baseName.c_str());
            ok = false;
        }
    }
    znUnmountArchives();
    return ok;
}

// Sets up the file system, creates the archive, adds each folder's files, seals it and checks it.
// With PROGRAM it then copies or reuses the target, refuses one that already mounts, appends the
// archive and checks again through the target. Each failure prints a message and returns 1.
int pack(const Options &options)
{
    std::vector<unsigned char> block;
    if (!initFileSystem(options, &block)) {
        std::fprintf(stderr, "packer: cannot set up the file system\n");
        return 1;
    }
    std::error_code ec;
    stdfs::path root = stdfs::absolute(options.folder, ec);
    if (ec || !stdfs::is_directory(root, ec)) {
        std::fprintf(stderr, "packer: %s: not a folder\n", options.folder.c_str());
        return 1;
    }
    std::string archive = stdfs::absolute(options.archive, ec).string();
    if ((options.raw ? packCreateRaw : packCreate)(archive.c_str(), options.slots) != 1) {
        std::fprintf(stderr, "packer: %s: cannot create\n", archive.c_str());
        return 1;
    }

    std::vector<PackedFile> packed;
    std::map<std::string, stdfs::path> seen;
    for (const stdfs::path &folder : foldersOf(root)) {
        std::vector<PackedFile> files = filesOf(folder);
        if (files.empty())
            continue;
        // The limit is checked before a folder is added, against the files kept so far.
        if (packed.size() + files.size() > static_cast<size_t>(options.slots)) {
            std::fprintf(stderr, "packer: more than %d files\n", options.slots);
            return 1;
        }
        // The builder takes a whole folder; it must add exactly the files filesOf picked, or the
        // list used for verifying would be wrong.
        int added = (options.raw ? packAddFilesRaw : packAddFiles)(0, folder.c_str(), archive.c_str());
        if (added != static_cast<int>(files.size())) {
            std::fprintf(stderr, "packer: %s: %d of %zu files added\n", folder.c_str(), added, files.size());
            return 1;
        }
        for (const PackedFile &file : files) {
            // The first path with a base name wins; later ones still go into the archive but are
            // only warned about and are not verified.
            auto [it, fresh] = seen.emplace(file.baseName, file.path);
            if (fresh)
                packed.push_back(file);
            else
                std::fprintf(stderr, "packer: warning: %s is hidden by %s (same base name)\n", file.path.c_str(),
                             it->second.c_str());
        }
    }
    // Sealing stores the CRC-32 that a mount checks, so it must come before verify.
    if (!packSeal(archive.c_str())) {
        std::fprintf(stderr, "packer: %s: cannot seal\n", archive.c_str());
        return 1;
    }
    if (!verify(archive.c_str(), packed))
        return 1;
    std::printf("packer: %zu files into %s\n", packed.size(), archive.c_str());

    // Without PROGRAM the work ends at the verified archive.
    if (options.program.empty())
        return 0;
    std::string target = options.output.empty() ? options.program : options.output;
    if (!options.output.empty()) {
        // copyFile takes the destination first, then the source.
        if (!copyFile(target.c_str(), options.program.c_str())) {
            std::fprintf(stderr, "packer: cannot copy %s to %s\n", options.program.c_str(), target.c_str());
            return 1;
        }
        struct stat st;
        // The permission bits are carried over so a copied program stays runnable.
        if (stat(options.program.c_str(), &st) == 0)
            chmod(target.c_str(), st.st_mode & 07777);
    }
    // A damaged archive already there would be found first as well.
    if (znMountArchive(target.c_str()) || znArchiveMountError()[0] != '\0') {
        // The successful mount is undone before leaving.
        znUnmountArchives();
        std::fprintf(stderr, "packer: %s already holds an archive\n", target.c_str());
        return 1;
    }
    uint32_t size = getFileSize(archive.c_str());
    // appendFile returns the number of bytes appended, so anything short of the archive's size
    // counts as failure.
    if (appendFile(target.c_str(), archive.c_str()) != static_cast<int>(size)) {
        std::fprintf(stderr, "packer: cannot append to %s\n", target.c_str());
        return 1;
    }
    // Mounting the target now has to find the appended archive and read every member back.
    if (!verify(target.c_str(), packed))
        return 1;
    std::printf("packer: appended %u bytes to %s\n", size, target.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        usage();
        return 2;
    }
    return pack(options);
}
