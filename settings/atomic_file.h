// Small files read without ever blocking, and replaced atomically: the
// file operations under the settings file.
#ifndef QUINDLE_SETTINGS_ATOMIC_FILE_H
#define QUINDLE_SETTINGS_ATOMIC_FILE_H

#include <cstddef>
#include <functional>
#include <optional>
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

// Whether what has status `st` belongs to a user other than this one and
// root; *owner is then that user's name ("user <uid>" when it has none).
bool owned_by_another_user(const struct stat& st, std::string* owner);

// What read_small_file's answer `err` means, for a message.
std::string small_file_error(int err, size_t max_bytes);

// The folder part of `path` ("." when it has none).
std::string folder_of(const std::string& path);

// Why a step on a ConfigFolder failed: the step and the system's reason.
struct FileFailure {
    std::string what, why;
};

// The folder that a file in a folder others may share ($XDG_CONFIG_HOME) is
// written into, opened once: every read and write of the file goes
// through the folder's descriptor, so a folder swapped after the open
// cannot redirect them.
class ConfigFolder {
public:
    // Opens the folder of the file at `path`: symbolic links in the file's
    // last part and then in its folder's are followed, but not a link that
    // another user (not root) owns; the folder is made (mode 0700, with its
    // missing parents) when missing, opened without following a link put
    // there meanwhile, and refused when another user owns it.  False with
    // *failure set (the step, and for a foreign link or folder "it belongs
    // to <owner>, ..." as the reason); the folder is then unusable.
    bool open(const std::string& path, FileFailure* failure);

    ConfigFolder() = default;
    ~ConfigFolder();
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    // read_small_file of the file; a symbolic link there is not followed
    // (kNotRegularFile).
    int read(size_t max_bytes, std::string* text, struct stat* st) const;

    // Replaces the file by what `change` makes of its text ("" when the
    // file is missing), read as read() does: the old file's owner and mode
    // are kept.  When `change` gives nothing the file stays as it is, but
    // the temporary files that earlier replacements left are removed.  A
    // file that cannot be read, or a new text larger than max_bytes, is
    // not replaced: false with *failure set.
    bool merge(size_t max_bytes, const std::function<std::optional<std::string>(const std::string&)>& change,
               FileFailure* failure) const;

    // Replaces the file by one holding `text`: a temporary file in the
    // folder, named "." + the file's name + "." + six letters or digits,
    // given the old file's owner and mode when a regular file is there,
    // written, flushed to disk and renamed over the file; then the folder
    // is flushed.  Replacements in one folder take turns (a lock on the
    // folder, waited for up to a second); one that holds the turn first
    // removes the temporary files of earlier replacements of the file that
    // never finished (a writer that was killed): only regular files of
    // that name pattern, owned by this user or by the old file's owner.
    // False with *failure set when a step fails; the old file is then as it
    // was and no temporary file of this replacement is left.
    bool replace(const std::string& text, FileFailure* failure) const;

private:
    // replace() with `old` the old file's status, or null.
    bool replace_over(const std::string& text, const struct stat* old, FileFailure* failure) const;

    int fd_ = -1;       // the folder, open (O_DIRECTORY, O_NOFOLLOW)
    std::string dir_;   // its path, for messages
    std::string name_;  // the file's name in it
};

// Whether `entry`, a name in the target's folder, is one of
// ConfigFolder::replace's temporary files for the file named `base`.
bool is_temporary_name(const std::string& base, const std::string& entry);

#endif
