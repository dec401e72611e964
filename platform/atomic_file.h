// Replacing a file's content so that a reader sees the old or the new content, never a mix,
// and two writers (threads or processes) never lose each other's changes.
//
// Writers take an exclusive flock on the file's folder, not on the file: the file itself is
// replaced by rename, so a lock on it would only guard the old inode, and a separate lock
// file would leave litter beside the caller's files (set.ini in an installation folder).
// Locking the folder costs nothing extra; writes are rare, so serialising every rewrite in
// one folder is harmless. Where the file system has no flock (some network mounts) the
// rewrite goes ahead unlocked: the rename still keeps the file whole.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Turns the current content (nullptr when the file does not exist yet) into the new one;
// std::nullopt when nothing needs to change.
using FileEdit = std::function<std::optional<std::string>(const std::string* current)>;

// What a rewrite does with a link at the file's name.
enum class LinkAtName {
  kFollow,   // its target is read and replaced; the link stays (the user's own files)
  kReplace,  // a regular file takes its place; the target is neither read nor written (files
             // in a folder that someone else may have written to before us)
};

// Whether a rewrite waits for the disk.
enum class Durability {
  kSynced,    // the new content and the rename are flushed before the call returns
  kUnsynced,  // readers still see the old or the new content, but a power loss may keep
              // neither (for files that only save work: a cache, a backlog to resend)
};

// Reads the file under the folder lock, applies `edit` and, when it returns content,
// writes it to a temporary file in the same folder, flushes it to disk (kSynced) and renames it
// over the file; a link at the file's name is handled as `link` says. An existing file keeps its
// permission bits (and owner where allowed); a new one gets 0666 less the umask. Anything
// at the name that is neither a regular file nor a link (a folder, a pipe) is an error.
// The folder must exist. Returns 0 or an errno value; on failure the file is as it was.
int RewriteFileAtomically(const std::string& path, const FileEdit& edit,
                          LinkAtName link = LinkAtName::kFollow,
                          Durability durability = Durability::kSynced);

}  // namespace platform
