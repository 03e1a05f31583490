// Copying, moving and deleting groups of files given as Windows texts, the
// way the shell's file operation took them: file names, masks such as
// "folder\*.ini" and whole folders ("folder\*.*").
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kl {

enum class TFileOp { foCopy, foMove, foDelete };

// True when Name matches the Windows mask ("*", "?", without regard to
// case); a mask ending in ".*" also matches a name without extension.
bool MatchesMask(const std::string& Name, const std::string& Mask);

// The names of the files (hidden ones too, no folders) in the folder Folder
// (a Windows text) that match Mask, sorted, as the host spells them; none
// when the folder cannot be read.
std::vector<std::string> FindMatchingFiles(const std::string& Folder, const std::string& Mask);

class TFileOperation {
public:
  TFileOp Operation = TFileOp::foCopy;
  // The entries: a file or folder name, or a mask in a folder.
  std::vector<std::string> SourceFiles;
  // The folder that copies and moves go into; made with its parents.
  std::string Destination;
  // A mask takes files only; without it, matching folders go along whole.
  // A folder named as an entry goes along whole in either case.
  bool FilesOnly = true;
  // Delete into the trash (through MoveToTrash) instead of for good. An
  // entry that cannot go to the trash is kept.
  bool AllowUndo = false;

  // Moves one host path into the trash; false with the reason in Error.
  std::function<bool(const std::string& HostPath, std::string& Error)> MoveToTrash;
  // The failure text: what failed, the file and the system's error text.
  std::function<void(const std::string& Msg)> OnError;
  // Asked before every place the operation writes to or deletes: the
  // destination folder, each file, folder or link it puts there, each
  // deleted entry (not the sources a move takes away). HostPlace is the
  // place as the operation names it, RealPlace where the system reaches it
  // (RealHostPath: a file written onto a link lands in what the link names;
  // a link that is replaced is not followed). It may throw an Exception to
  // stop the operation; its text is the failure.
  std::function<void(const std::string& HostPlace, const std::string& RealPlace)> CheckPlace;
  // Before each entry (Done of Total), and once with Done == Total at the end.
  std::function<void(const std::string& FileName, int Done, int Total)> OnProgress;

  // Runs the operation over every entry. Existing files in the destination
  // are replaced; a move across file systems copies, then removes. Stops at
  // the first failure, reports it through OnError and returns false.
  bool Execute();
};

}  // namespace kl
