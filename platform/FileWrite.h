// Replacing a file's whole content from a complete image in memory: the one
// way every save of a user's file (documents, side files, drawings, machine
// programs, job lists, settings, archives) reaches the disk.
#pragma once
#include <string>
#include <string_view>

namespace kl {

// Writes Image as the whole content of the host file FileName.
//
// The file written is the one the name leads to: symbolic links (a chain
// too) are followed and stay links; a file with several names is written in
// place, so that every name holds the new content. In a sticky folder that
// everyone may write (as /tmp) a link is followed, and a file is written,
// only where it belongs to the user saving or to the folder's owner, as
// the system itself does; another is refused with EFOpenError naming the
// file, and so is a link that comes under the name once the path's links
// are resolved (whoever put it there: it is never followed), and a name
// that leads to a FIFO, a device or a socket, which stays as it was (a
// folder fails with EWriteError).
//
// A file without any write permission (read-only, also for root) and a file
// that the running user may not write are refused with EFOpenError naming
// the file; the file stays as it was and nothing is left beside it.
//
// An existing file is replaced through a temporary file in its own folder,
// renamed over it once complete, where that keeps its owner, group, mode,
// extended attributes (its access list among them) and links. Where it
// cannot (the folder may not be written, the owner, group or an attribute
// cannot be given back, the file has other names) the file is written in
// place, under an advisory lock (flock) so that saves in place of one file
// come one after the other; every way out of a save lets the lock go. A
// full disk fails before the old content is touched: the space is reserved
// first where the file system can, else the file is made as long as the
// new content first; on btrfs, which writes every changed block anew, so
// that writing over the old content takes new room that no reservation
// covers, the save fails as on a full disk unless the room free to
// ordinary users holds the new content and a margin (a sixteenth of it and
// 1 MiB). A failure after that puts the old content and size back. Only
// where that fails too (or the user may write the file but not read it) is
// the file left perhaps incomplete, and the error says so; so is a file in
// place whose save is killed while it writes. A full disk can still leave it
// so where changed blocks go anew and the room check does not see it: on a
// file system other than btrfs that writes them so (ZFS, bcachefs; on XFS,
// the blocks a file shares with a copy of it), and in a shared folder (NFS,
// SMB) whose server keeps its files on btrfs or ZFS, as many NAS boxes do,
// since the check sees only the file systems of this machine, and on an
// overlay file system (as containers use) over btrfs, where the check sees
// the overlay and not btrfs. On btrfs it can where another program takes
// the room while the save writes, and in a subvolume with a quota limit
// (btrfs qgroup): the check sees the disk's free room, not the quota, so
// the save fails part way with "Disk quota exceeded" and says the file may
// be incomplete. A new file is made through a temporary file as well.
//
// Failures raise EFOpenError (the file cannot be made or opened) or
// EWriteError (writing or replacing failed), naming the file; no temporary
// file is left behind.
void WriteFileImage(const std::string& FileName, std::string_view Image);

}  // namespace kl
