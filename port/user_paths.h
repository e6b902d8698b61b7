// Where the game keeps its files. Run from a folder it may write (the build
// folder), everything stays in the start directory, beside the program, and
// the game's own cache in its "cache/" folder. Installed (the program's
// folder is not writable, or the program sits in <prefix>/bin or
// <prefix>/games next to <prefix>/share/drovek), the player's files go under
// the XDG base folders, created private, the cache in $XDG_CACHE_HOME/drovek/,
// and the read-only data comes from the share folder.
#pragma once

#include <cstdio>

enum UserFolder {
    USER_FOLDER_CONFIG = 0, // "drovek.cfg"
    USER_FOLDER_SAVES = 1,  // "high.score", "online.cfg", cached music renders
    USER_FOLDER_DATA = 2,   // the data root's plain files (the SID tunes); read only
    USER_FOLDER_CACHE = 3,  // the game's own renders of the level music; made when first needed
    USER_FOLDER_COUNT = 4
};

constexpr int USER_PATH_LENGTH = 1024;
// A chosen folder is at most this long, so a file name still fits after it.
constexpr int USER_FOLDER_LENGTH_MAX = 900;

// What the choice looks at; every text may be null.
struct UserPathHost {
    const char *programFile;   // absolute path of the running program
    const char *startDir;      // the start directory
    const char *home;          // $HOME, or the account's home folder
    const char *xdgConfigHome; // $XDG_CONFIG_HOME
    const char *xdgDataHome;   // $XDG_DATA_HOME
    const char *xdgCacheHome;  // $XDG_CACHE_HOME
};

struct UserPaths {
    int installed;     // 1 when the player's files live under the XDG folders
    int privateFiles;  // 1 when files are created with mode 0600
    char folders[USER_FOLDER_COUNT][USER_PATH_LENGTH]; // each ends with '/'
};

// Chooses the folders. Beside the program every folder is the start
// directory. Installed, a relative or empty XDG value is ignored and the
// default under an absolute home taken; with no usable home the player's
// files stay in the start directory and 0 is returned. 1 otherwise.
int chooseUserPaths(const UserPathHost *host, UserPaths *paths);

// Creates folder and any missing parent (mode 0700 while the files are
// private, else as mkdir makes them); 1 when it is a folder afterwards,
// else 0 with errno.
int createUserFolder(const char *folder);

// Creates the installed game's config and saves folders, and any missing
// parent, with mode 0700 (folders that exist keep their mode). 1 when both
// are folders afterwards; beside the program nothing is made and 1 returned.
int createUserFolders(const UserPaths *paths);

// The game's choice: from /proc/self/exe, the environment and startDir;
// creates the folders. 0 when the player's files had to stay in the start
// directory (no home, or a folder could not be made).
int setUpUserPaths(const char *startDir);
// Makes paths the folders every caller gets (copied); nullptr drops them:
// every folder is the current directory again.
void useUserPaths(const UserPaths *paths);

// The folder for a role, ending with '/'; "" (the current directory)
// before setUpUserPaths or for a bad role.
const char *getUserFolder(int folder);
// Builds the role's folder followed by name (a base name the game gives)
// into out; 0 when it does not fit or name holds a separator.
int getUserFilePath(int folder, const char *name, char *out, int size);

// Creates or truncates path for writing ("wb"): mode 0600 while the files
// are private, else as fopen would. nullptr when it cannot.
FILE *createUserFile(const char *path);
// The same for a file that must not exist yet: nullptr with errno EEXIST
// when it does.
FILE *createNewUserFile(const char *path);

// The file a write of path (made beside it and renamed over it) is to
// replace: path itself, or, when path is a symbolic link, the file its
// links lead to (a relative link read from the link's own folder), which
// need not exist yet: the player's link stays and its file is written.
// 0 when the links do not end (a loop; errno ELOOP) or the path does not
// fit in size bytes (ENAMETOOLONG).
int resolveWriteTarget(const char *path, char *out, int size);

// A file written whole or not at all: its new bytes go to a file of this
// game's own beside the one it replaces (the target of resolveWriteTarget,
// with ".<process>-<n>.new" added, made only where no file of that name
// is) and are renamed over it once every write has reached the disk, so a
// write that fails (a full disk) leaves the old file as it was, and two
// games replacing the same file at once never write into each other's.
struct ReplacementFile {
    FILE *file; // where the new bytes are written
    char target[USER_PATH_LENGTH]; // empty when path named no target
    char temporary[USER_PATH_LENGTH + 32];
};
// Creates the file beside path's target (as createUserFile does); 1, or 0
// with errno when the target cannot be named, is a file that may not be
// written (EACCES: it stays as it is, as an open for writing would leave
// it; its mode bits hold the superuser too) or the file cannot be made.
int beginReplacement(const char *path, ReplacementFile *replacement);
// Closes the new file and renames it over the target when written is set
// and every write succeeded; otherwise removes it, the target untouched.
// 1 when the target was replaced, else 0 with errno.
int endReplacement(ReplacementFile *replacement, int written);

// Removes what replacements of path left when their game was killed
// between making the new file and renaming it: the regular files named
// "<target>.<process>-<n>.new" beside path's target, and no other file.
// For a game that holds its instance lock, when no other game of its own
// can be writing them.
void removeReplacementLeftovers(const char *path);

// Opens a file the game reads its settings or scores from ("rb"): only a
// regular file of at most maxBytes is read, and the open never waits (a
// FIFO, a device or a huge file would hold the start-up for ever).
// nullptr otherwise, with errno: ENOENT when it is missing, EINVAL when it
// is not a regular file, EFBIG when it is larger, else the system's reason.
FILE *openUserFile(const char *path, long maxBytes);
// What an errno of openUserFile means, for messages ("not a regular file").
const char *userFileError(int error);
