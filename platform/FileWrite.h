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
// place, so that every name holds the new content.
//
// A file without any write permission (read-only, also for root) and a file
// that the running user may not write are refused with EFOpenError naming
// the file; the file stays as it was and nothing is left beside it.
//
// An existing file is replaced through a temporary file in its own folder,
// renamed over it once complete, where that keeps its owner, group, mode and
// links. Where it cannot (the folder may not be written, the owner or group
// cannot be given back, the file has other names) the file is written in
// place: the space is reserved first where the file system can, so that a
// full disk fails before the old content is touched. A new file is made
// through a temporary file as well.
//
// Failures raise EFOpenError (the file cannot be made or opened) or
// EWriteError (writing or replacing failed), naming the file; no temporary
// file is left behind.
void WriteFileImage(const std::string& FileName, std::string_view Image);

}  // namespace kl
