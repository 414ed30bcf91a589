// Small files read without ever blocking, and replaced atomically: the
// file operations under the settings file.
#ifndef QUINDLE_SETTINGS_ATOMIC_FILE_H
#define QUINDLE_SETTINGS_ATOMIC_FILE_H

#include <cstddef>
#include <string>
#include <sys/stat.h>

// read_small_file's answer for a path that holds something other than a
// regular file (a folder, FIFO, socket or device).
constexpr int kNotRegularFile = -1;

// Reads the whole of the regular file at `path` into *text (appended) and
// its status into *st: 0, or an errno value (ENOENT for a missing file,
// EFBIG for one larger than max_bytes) or kNotRegularFile.  Nothing but a
// regular file is ever opened, and the open itself cannot block: a FIFO or
// device put in place between the check and the open is opened without
// waiting and refused.
int read_small_file(const std::string& path, size_t max_bytes, std::string* text, struct stat* st);

// read_small_file of the file `name` in the folder open as `dir_fd`; a
// symbolic link there is not followed (kNotRegularFile).
int read_small_file_at(int dir_fd, const std::string& name, size_t max_bytes, std::string* text, struct stat* st);

// Whether what has status `st` belongs to a user other than this one and
// root; *owner is then that user's name ("user <uid>" when it has none).
bool owned_by_another_user(const struct stat& st, std::string* owner);

// What read_small_file's answer `err` means, for a message.
std::string small_file_error(int err, size_t max_bytes);

// The folder part of `path` ("." when it has none).
std::string folder_of(const std::string& path);

// A symbolic link that follow_links would not follow, and whose it is.
struct ForeignLink {
    std::string link, owner;
};

// The file that `path` finally names: symbolic links in its last part are
// followed (a relative link from the link's own folder) until a path that
// is not a link, existing or not; false with *err = ELOOP after 40 links.
// With `foreign` given, a link that another user (not root) owns is not
// followed: false with *err = EPERM and *foreign naming it.
bool follow_links(const std::string& path, std::string* target, int* err, ForeignLink* foreign = nullptr);

// The folder a file is written into, opened once (see open_own_folder).
struct OwnFolder {
    OwnFolder() = default;
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    int fd = -1;       // the folder, open (O_DIRECTORY, O_NOFOLLOW)
    std::string dir;   // its path, for messages
    std::string base;  // the file's name in it
};

// Makes `dir` and its missing parents (mode 0700, as for a config folder);
// false with *err set.
bool make_folders(const std::string& dir, int* err);

// Why a replacement failed: the step and the system's reason.
struct FileFailure {
    std::string what, why;
};

// Opens the folder that a write of the file at `path` goes into, in a
// folder that others may share ($XDG_CONFIG_HOME): symbolic links in the
// file's last part and then in its folder's are followed (follow_links),
// but not a link that another user (not root) owns; the folder is made
// when missing, opened without following a link put there meanwhile, and
// refused when another user owns it.  Every later step relative to
// out->fd stays in that folder.  False with *failure set (the step, and
// for a foreign link or folder "it belongs to <owner>, ..." as the reason).
bool open_own_folder(const std::string& path, OwnFolder* out, FileFailure* failure);

// Replaces the file `target` by one holding `text`: a temporary file in the
// target's folder, named "." + the target's name + "." + six letters or
// digits, given the old file's owner and mode when `old` is its status,
// written, flushed to disk and renamed over the target; then the folder is
// flushed.  Saves into one folder take turns (a lock on the folder, waited
// for up to a second); one that holds the turn first removes the temporary
// files of earlier saves of `target` that never finished (a writer that was
// killed): only regular files of that name pattern, owned by this user or
// by the old file's owner.  False with *failure set when a step fails; the
// old file is then as it was and no temporary file of this save is left.
bool replace_file_atomically(const std::string& target, const std::string& text, const struct stat* old,
                             FileFailure* failure);

// replace_file_atomically of the file `base` in the folder open as
// `dir_fd` (shown as `dir` in messages): every step is relative to that
// descriptor, so a folder swapped after it was opened cannot redirect the
// write, and the temporary file is never a link.
bool replace_file_in(int dir_fd, const std::string& dir, const std::string& base, const std::string& text,
                     const struct stat* old, FileFailure* failure);

// Removes the temporary files that earlier saves of `target` left, as
// replace_file_atomically does before it writes, for a save that has
// nothing to write.  `old` is the target's status, or null.
void remove_leftover_temporaries(const std::string& target, const struct stat* old);
// The same for the file `base` in the folder open as `dir_fd`.
void remove_leftover_temporaries_in(int dir_fd, const std::string& base, const struct stat* old);

// Whether `entry`, a name in the target's folder, is one of
// replace_file_atomically's temporary files for the target named `base`.
bool is_temporary_name(const std::string& base, const std::string& entry);

#endif
